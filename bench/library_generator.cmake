# The large-library generator, a library of its own so that tests and benchmarks in other folders
# can link it whether or not the benchmarks are built. Included from bench/ and tests/.
if(NOT TARGET veltrane_bench_gen)
  add_library(veltrane_bench_gen STATIC ${PROJECT_SOURCE_DIR}/bench/library_generator.cc)
  add_library(veltrane::bench_gen ALIAS veltrane_bench_gen)
  target_include_directories(veltrane_bench_gen PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(veltrane_bench_gen PUBLIC veltrane::library)
  veltrane_warnings(veltrane_bench_gen)
endif()
