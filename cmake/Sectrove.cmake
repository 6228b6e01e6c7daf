# Helpers shared by every subsystem folder, its tests and its benchmarks.

set(SECTROVE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# The core's own checks on top: every narrowing and change of sign is written
# out (and checked where the value may not fit), no name hides another, and a
# warning stops the build. The same flags mean the same to g++ and clang++.
set(SECTROVE_CORE_WARNINGS -Wconversion -Wsign-conversion -Wshadow -Werror)

# A subsystem's core: plain C++, no Qt. STRICT: built with the core's own checks.
function(sectrove_core_library name)
  cmake_parse_arguments(A "STRICT" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  if(A_STRICT)
    target_compile_options(${name} PRIVATE ${SECTROVE_CORE_WARNINGS})
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# A subsystem's windows: Qt, linked into the executable.
function(sectrove_ui_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC OFF AUTORCC ON)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::SerialPort Qt6::Multimedia)
  set_property(GLOBAL APPEND PROPERTY SECTROVE_UI_LIBS ${name})
endfunction()

# A GoogleTest program; each test case becomes its own ctest entry so ctest -j spreads them.
function(sectrove_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SECTROVE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A Qt Test program driving real widgets offscreen.
function(sectrove_qtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_test_support Qt6::Test Qt6::Widgets)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SECTROVE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A Google Benchmark program: built by default, run by hand.
function(sectrove_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_test_support benchmark::benchmark benchmark::benchmark_main)
endfunction()
