# Benchmark of the TIFF and JPEG parsers; built when Google Benchmark is
# found, not run by CI. Included from the fileinf CMakeLists.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(fileinf_bench_tiffjpeg ${CMAKE_CURRENT_LIST_DIR}/TiffJpegBench.cpp)
  target_link_libraries(fileinf_bench_tiffjpeg PRIVATE fileinf benchmark::benchmark)
  target_compile_features(fileinf_bench_tiffjpeg PRIVATE cxx_std_20)
  target_compile_definitions(fileinf_bench_tiffjpeg PRIVATE KX_CORPUS_DIR="${KX_CORPUS_DIR}")
endif()
