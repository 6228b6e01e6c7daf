sectrove_benchmark(hard_disc_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hard_disc_bench.cpp LIBS sectrove_disc)
