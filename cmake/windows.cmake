# Settings of the Windows (mingw-w64) build; nothing elsewhere.
if(WIN32 AND MINGW)
  if(VELTRANE_CORE_ONLY)
    # Executables without the mingw runtime DLLs beside them: the core tests run under Wine from
    # the build folder, and the command-line tool can be copied anywhere. (The program itself
    # uses Qt's DLLs and ships the runtime DLLs with them.)
    add_link_options(-static)
  endif()
  enable_language(RC)
  # zlib (the e-book layer's zip) from Debian's libz-mingw-w64-dev, linked in: no zlib1.dll to ship.
  set(ZLIB_USE_STATIC_LIBS ON)
  # The code names the Windows API's W functions itself (wide paths throughout).
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX)

  # chmlib, the help file reader of the program's own help window, from Debian's source of it
  # (scripts/windows/setup.sh --qt fetches it).
  set(VELTRANE_CHMLIB_SOURCE /var/cache/veltrane-qt-win64/src/chmlib-0.40a
      CACHE PATH "chmlib sources for the Windows build")
  if(NOT VELTRANE_CORE_ONLY AND NOT TARGET chm)
    add_library(chm STATIC ${VELTRANE_CHMLIB_SOURCE}/src/chm_lib.c ${VELTRANE_CHMLIB_SOURCE}/src/lzx.c)
    target_include_directories(chm SYSTEM PUBLIC ${VELTRANE_CHMLIB_SOURCE}/src)
    # PPC_BSTR with UNICODE: chm_open takes the path in wide characters and opens it with
    # CreateFileW, so that a help file in a folder named in Chinese opens.
    target_compile_definitions(chm PRIVATE WIN32 UNICODE _UNICODE PUBLIC PPC_BSTR)
  endif()
endif()

# veltrane_svg_to_png(<target> <resource folder> SVGS <file.svg>... SIZES <WxH>...)
# Renders each SVG (a path from the current source folder) on the host (veltrane_render_svg) at every size,
# twice every size and 256x256, and adds them to <target>'s resources as
# ":/png/<resource folder>/<file name>/<w>x<h>.png" (dialogs/program_images_png.cc loads them).
function(veltrane_svg_to_png target folder)
  cmake_parse_arguments(ARG "" "" "SVGS;SIZES" ${ARGN})
  set(sizes 256x256)
  foreach(size ${ARG_SIZES})
    string(REPLACE "x" ";" wh ${size})
    list(GET wh 0 w)
    list(GET wh 1 h)
    math(EXPR w2 "${w} * 2")
    math(EXPR h2 "${h} * 2")
    list(APPEND sizes ${size} ${w2}x${h2})
  endforeach()
  list(REMOVE_DUPLICATES sizes)
  set(pngs)
  foreach(svg ${ARG_SVGS})
    get_filename_component(svg_name ${svg} NAME)
    foreach(size ${sizes})
      string(REPLACE "x" ";" wh ${size})
      list(GET wh 0 w)
      list(GET wh 1 h)
      set(png ${CMAKE_CURRENT_BINARY_DIR}/png/${folder}/${svg_name}/${size}.png)
      veltrane_render_svg(${CMAKE_CURRENT_SOURCE_DIR}/${svg} ${png} ${w} ${h})
      set_source_files_properties(${png} PROPERTIES QT_RESOURCE_ALIAS ${folder}/${svg_name}/${size}.png)
      list(APPEND pngs ${png})
    endforeach()
  endforeach()
  string(MAKE_C_IDENTIFIER "png_${folder}" name)
  qt_add_resources(${target} ${name} PREFIX /png FILES ${pngs})
endfunction()

