# Stages the help sources for the compiler with the project file, the contents and the index in
# GB18030. The help viewer of Windows reads those three in the code page of the file's language
# (Chinese (PRC): GBK), not in UTF-8; the pages themselves name their charset and stay UTF-8.
#   cmake -DSOURCE=<help/src> -DSTAGED=<folder> -DICONV=<iconv> -P navigation_gb18030.cmake
file(REMOVE_RECURSE "${STAGED}")
file(COPY "${SOURCE}/" DESTINATION "${STAGED}")
foreach(name veltrane.hhp veltrane.hhc veltrane.hhk)
  file(READ "${SOURCE}/${name}" text)
  string(REPLACE "charset=utf-8" "charset=gb18030" text "${text}")
  file(WRITE "${STAGED}/${name}.utf8" "${text}")
  execute_process(
    COMMAND "${ICONV}" -f UTF-8 -t GB18030 "${STAGED}/${name}.utf8"
    OUTPUT_FILE "${STAGED}/${name}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Cannot convert ${SOURCE}/${name} to GB18030")
  endif()
  file(REMOVE "${STAGED}/${name}.utf8")
endforeach()
