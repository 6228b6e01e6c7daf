sectrove_benchmark(disc_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/disc_bench.cpp LIBS sectrove_disc)
