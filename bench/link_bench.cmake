sectrove_benchmark(link_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp LIBS sectrove_link_ui)
target_link_libraries(link_bench PRIVATE util)
