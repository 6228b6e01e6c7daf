sectrove_benchmark(viewer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/viewer_bench.cpp LIBS sectrove_viewer_ui)
