sectrove_benchmark(journal_open_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/journal_open_bench.cpp LIBS sectrove_disc)
