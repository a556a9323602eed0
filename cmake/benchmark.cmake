# Google Benchmark: Debian's packaged one on the host; for a cross build, built from Debian's
# sources of it (scripts/windows/setup.sh --qt fetches them) with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  if(NOT TARGET benchmark::benchmark)
    set(VELTRANE_BENCHMARK_SOURCE /var/cache/veltrane-qt-win64/src/benchmark-1.7.1
        CACHE PATH "Google Benchmark sources for cross builds")
    set(BENCHMARK_ENABLE_TESTING OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_ENABLE_GTEST_TESTS OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_ENABLE_INSTALL OFF CACHE BOOL "" FORCE)
    set(BENCHMARK_ENABLE_WERROR OFF CACHE BOOL "" FORCE)
    set(GIT_VERSION 0.0.0)  # a source package has no git tags to read the version from
    add_subdirectory(${VELTRANE_BENCHMARK_SOURCE} ${CMAKE_BINARY_DIR}/benchmark EXCLUDE_FROM_ALL)
  endif()
else()
  find_package(benchmark REQUIRED)
endif()
