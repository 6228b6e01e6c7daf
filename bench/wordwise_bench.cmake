sectrove_benchmark(wordwise_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/wordwise_bench.cpp LIBS sectrove_wordwise)
