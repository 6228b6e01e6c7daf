sectrove_benchmark(screens_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/screens_bench.cpp ${PROJECT_SOURCE_DIR}/tests/screens/screens_fixture.cpp
  LIBS sectrove_screens)
