# Start-up of the application beside a trivial Qt Widgets window built the same
# way: once linked with Qt Widgets alone, once with every Qt module the
# application links (loaded whether used or not), so the loader's share shows.
foreach(kind widgets all_modules)
  add_executable(startup_trivial_${kind} ${CMAKE_CURRENT_LIST_DIR}/startup_trivial_window.cpp)
  set_target_properties(startup_trivial_${kind} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_compile_options(startup_trivial_${kind} PRIVATE ${SECTROVE_WARNINGS})
  target_include_directories(startup_trivial_${kind} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endforeach()
target_link_libraries(startup_trivial_widgets PRIVATE Qt6::Widgets)
target_link_options(startup_trivial_all_modules PRIVATE -Wl,--no-as-needed)
target_link_libraries(startup_trivial_all_modules PRIVATE
  Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::SerialPort Qt6::Multimedia)

sectrove_benchmark(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_compile_definitions(startup_bench PRIVATE SECTROVE_APPLICATION="$<TARGET_FILE:sectrove>"
  SECTROVE_TRIVIAL_WIDGETS="$<TARGET_FILE:startup_trivial_widgets>"
  SECTROVE_TRIVIAL_ALL_MODULES="$<TARGET_FILE:startup_trivial_all_modules>")
add_dependencies(startup_bench sectrove startup_trivial_widgets startup_trivial_all_modules)
