sectrove_benchmark(import_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp LIBS sectrove_catalogue sectrove_browser)
