sectrove_benchmark(console_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_bench.cpp LIBS sectrove_link_ui)
