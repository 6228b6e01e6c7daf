sectrove_benchmark(commands_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/commands_bench.cpp LIBS sectrove_commands)
