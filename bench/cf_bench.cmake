sectrove_benchmark(cf_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/cf_bench.cpp LIBS sectrove_cf)
