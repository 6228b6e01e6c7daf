sectrove_benchmark(browser_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/browser_bench.cpp LIBS sectrove_browser_ui)
