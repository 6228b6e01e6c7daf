sectrove_benchmark(catalogue_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/catalogue_bench.cpp LIBS sectrove_catalogue)
