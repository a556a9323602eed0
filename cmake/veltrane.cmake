# Shared build helpers.

# Warnings for our own code.
function(veltrane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter)
endfunction()

# veltrane_library(<folder> SOURCES ... [QT] [DEPS ...])
# Declares veltrane_<folder> with alias veltrane::<folder>; code includes "folder/file.h".
function(veltrane_library folder)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  add_library(veltrane_${folder} STATIC ${ARG_SOURCES})
  add_library(veltrane::${folder} ALIAS veltrane_${folder})
  target_include_directories(veltrane_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(veltrane_${folder} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(veltrane_${folder} PROPERTIES AUTOMOC ON AUTORCC ON)
  endif()
  veltrane_warnings(veltrane_${folder})
endfunction()

# veltrane_test(<name> SOURCES ... [LIBS ...] [GUI] [ENV ...])
# One GoogleTest executable registered with CTest. GUI tests run on the offscreen platform and
# link Qt Test; they bring their own main (tests/support/qt_test_main.cc) that creates a
# QApplication first.
function(veltrane_test name)
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  if(ARG_GUI)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTORCC ON)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} veltrane_qt_test_main Qt6::Test GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  veltrane_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  set(env "TMPDIR=${CMAKE_CURRENT_BINARY_DIR}/tmp")
  if(ARG_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  list(APPEND env ${ARG_ENV})
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tmp)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()

# veltrane_render_svg(<svg> <png> <width> <height>)
# A build step that draws the SVG file as a PNG of that size with rsvg-convert (librsvg2-bin), for
# the places that need pictures without Qt SVG: the installed icons and the Windows build.
function(veltrane_render_svg svg png width height)
  find_program(VELTRANE_RSVG_CONVERT rsvg-convert REQUIRED)
  get_filename_component(folder ${png} DIRECTORY)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${VELTRANE_RSVG_CONVERT} -w ${width} -h ${height} -o ${png} ${svg}
    DEPENDS ${svg}
    VERBATIM)
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/windows_resources.cmake)
