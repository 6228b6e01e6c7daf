sectrove_benchmark(save_speed_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/save_speed_bench.cpp LIBS sectrove_catalogue)
