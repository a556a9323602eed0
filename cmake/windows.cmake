# Settings of the Windows (mingw-w64) build; nothing elsewhere.
if(WIN32 AND MINGW)
  # One executable without the mingw runtime DLLs beside it: tests run under Wine from the build
  # folder, and the command-line tool can be copied anywhere.
  add_link_options(-static)
  # Unicode Windows API (the W functions) throughout.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endif()
