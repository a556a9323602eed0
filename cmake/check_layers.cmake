# Fails when an #include crosses the layers of the source tree:
#   library/ and search/ include no Qt header and nothing above them (search may read the
#     library's files and use the Qt-free code page of text/);
#   text/ includes nothing of outline/, dialogs/ or app/;
#   nothing outside app/ includes app/ (its tests and the window benchmarks drive the window).
# Run as: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.16)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "check_layers: SOURCE_DIR is not set")
endif()

# The headers of text/ that are Qt-free and below search (the code page's own tables).
set(codepage_headers "text/gb18030.h" "text/gb18030_layout.h" "text/gb18030_tables.h"
    "text/stand_ins.h")

# The folders of the project; any other include is a system or third-party header.
set(project_folders library search text outline dialogs app ebook cli bench tests)

set(violations "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cc" "${SOURCE_DIR}/*.cpp")
foreach(source IN LISTS sources)
  if(source MATCHES "^(build[^/]*|\\.git)/")
    continue()
  endif()
  string(REGEX MATCH "^[^/]+" folder "${source}")
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]+)[>\"].*" "\\1" header "${line}")
    string(REGEX MATCH "^[^/]+" target "${header}")
    set(wrong "")
    if(folder STREQUAL "library" OR folder STREQUAL "search")
      if(header MATCHES "^Q" OR header MATCHES "^qt")
        set(wrong "Qt in the core")
      elseif(header MATCHES "/" AND target IN_LIST project_folders AND
             NOT target STREQUAL "library" AND NOT target STREQUAL folder)
        list(FIND codepage_headers "${header}" at)
        if(NOT (folder STREQUAL "search" AND at GREATER -1))
          set(wrong "above the core")
        endif()
      endif()
    elseif(folder STREQUAL "text" AND target MATCHES "^(outline|dialogs|app)$")
      set(wrong "text above its layer")
    endif()
    if(header MATCHES "^app/" AND NOT folder MATCHES "^(app|tests|bench)$")
      set(wrong "app is included by nothing")
    endif()
    if(wrong)
      string(APPEND violations "  ${source}: #include ${header} (${wrong})\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes across the layers:\n${violations}")
endif()
message(STATUS "check_layers: ${SOURCE_DIR} keeps its layers")
