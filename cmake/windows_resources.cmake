# veltrane_windows_resources(<target> <description> [MANIFEST])
# Gives a Windows executable the program's icon (the Linux icons' drawing at 16 to 256 pixels,
# packed by icotool from icoutils) and its version information, and with MANIFEST the
# application manifest of the window program (common controls 6, per-monitor DPI awareness v2,
# Windows 10 and 11). Does nothing elsewhere.
function(veltrane_windows_resources target description)
  if(NOT (WIN32 AND MINGW))
    return()
  endif()
  cmake_parse_arguments(ARG "MANIFEST" "" "" ${ARGN})
  find_program(VELTRANE_ICOTOOL icotool REQUIRED)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/windows_resources)
  set(pngs)
  foreach(side 16 24 32 48 64 128 256)
    set(png ${folder}/icon-${side}.png)
    veltrane_render_svg(${PROJECT_SOURCE_DIR}/dialogs/images/veltrane.svg ${png} ${side} ${side})
    list(APPEND pngs ${png})
  endforeach()
  set(ico ${folder}/veltrane.ico)
  add_custom_command(OUTPUT ${ico}
    COMMAND ${VELTRANE_ICOTOOL} -c -o ${ico} ${pngs}
    DEPENDS ${pngs}
    VERBATIM)
  set(VELTRANE_RC_ICON ${ico})
  set(VELTRANE_RC_NAME ${target})
  set(VELTRANE_RC_DESCRIPTION "${description}")
  set(VELTRANE_RC_MANIFEST "")
  set(manifest ${PROJECT_SOURCE_DIR}/packaging/windows/veltrane.manifest)
  if(ARG_MANIFEST)
    set(VELTRANE_RC_MANIFEST "1 24 \"${manifest}\"")  # RT_MANIFEST, for the executable itself
  endif()
  set(rc ${folder}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${ico};${manifest}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
