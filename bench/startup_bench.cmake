# Start-up of the application beside a trivial Qt Widgets window built the same way.
add_executable(startup_trivial_window ${CMAKE_CURRENT_LIST_DIR}/startup_trivial_window.cpp)
set_target_properties(startup_trivial_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_compile_options(startup_trivial_window PRIVATE ${SECTROVE_WARNINGS})
target_link_libraries(startup_trivial_window PRIVATE Qt6::Widgets)

sectrove_benchmark(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_compile_definitions(startup_bench PRIVATE SECTROVE_APPLICATION="$<TARGET_FILE:sectrove>"
                                                 SECTROVE_TRIVIAL_WINDOW="$<TARGET_FILE:startup_trivial_window>")
add_dependencies(startup_bench sectrove startup_trivial_window)
