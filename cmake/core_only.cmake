# The Qt-free part alone: the storage core, the code page, the command-line tool and their tests
# (and the core benchmarks when Google Benchmark is there). Included from the top CMakeLists.txt
# when VELTRANE_CORE_ONLY is on; the Windows core build and its tests under Wine use it, no Qt
# for Windows needed.
find_package(Threads REQUIRED)
include(cmake/veltrane.cmake)
include(cmake/windows.cmake)
enable_testing()

foreach(dir library text cli)
  add_subdirectory(${dir})
endforeach()

if(VELTRANE_BUILD_TESTS)
  include(cmake/gtest.cmake)
  foreach(dir library text cli)
    add_subdirectory(tests/${dir})
  endforeach()
endif()

# The library store's benchmarks (Windows: scripts/windows/bench.sh runs them under Wine).
if(VELTRANE_BUILD_BENCH)
  include(cmake/benchmark.cmake)
  include(bench/library_bench.cmake)
endif()
