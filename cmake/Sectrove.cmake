# Helpers shared by every subsystem folder, its tests and its benchmarks.

set(SECTROVE_WARNINGS -Wall -Wextra -Wno-unused-parameter)
# The core's own checks on top: every narrowing and change of sign is written
# out (and checked where the value may not fit), no name hides another, and a
# warning stops the build. The same flags mean the same to g++ and clang++.
set(SECTROVE_CORE_WARNINGS -Wconversion -Wsign-conversion -Wshadow -Werror)

# The compile half of Debian's hardening: stack protector, checked string and
# memory functions (they need an optimised build), format checks. Given to the
# libraries and the program, which the package ships; the test and benchmark
# programs around them are built as before.
function(sectrove_harden name)
  if(SECTROVE_HARDENING)
    target_compile_options(${name} PRIVATE -fstack-protector-strong -Wformat -Werror=format-security)
    target_compile_definitions(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  endif()
endfunction()

# The second compiler's check (below) may compile each core library in
# batches of sources (a unity build): every line still goes through its
# diagnostics, and the inline code the sources share is optimised once per
# batch instead of once per source, a third of the time. What ships is
# compiled one source at a time.
option(SECTROVE_UNITY_CORE "Compile the core libraries in batches of sources (unity build)" OFF)

# A subsystem's core: plain C++, no Qt. STRICT: built with the core's own checks.
function(sectrove_core_library name)
  cmake_parse_arguments(A "STRICT" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  if(SECTROVE_UNITY_CORE)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  sectrove_harden(${name})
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
  sectrove_harden(${name})
  target_link_libraries(${name} PUBLIC ${A_DEPS}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::SerialPort Qt6::Multimedia)
  set_property(GLOBAL APPEND PROPERTY SECTROVE_UI_LIBS ${name})
endfunction()

# The second compiler's check (the clang-check preset, run by
# scripts/build-and-test). What only clang catches is mostly its own
# diagnostics: every core library is compiled by it with the core's warnings as
# errors, and every test source is parsed and checked by it (-fsyntax-only:
# its diagnostics without code generation or linking). What running under clang
# adds is code whose behaviour depends on the compiler: argument evaluation
# order (clang goes left to right, g++ mostly right to left), undefined
# behaviour that one optimiser exploits and the other does not, integer and
# shift corners. The test sources below (paths under tests/) are built into
# their folder's program and run to catch that: the corpus replay drives every
# parser over damaged and odd input, and the disc, catalogue and preferences
# tests exercise the byte-level reading and writing where such faults would
# lose data. The g++ build runs everything.
option(SECTROVE_CHECK_ONLY_TESTS
  "Compile test sources without building them (-fsyntax-only), except those in SECTROVE_RUN_UNDER_CHECK" OFF)
set(SECTROVE_RUN_UNDER_CHECK
  fuzz/corpus_replay_test.cpp fuzz/owned_folders_test.cpp fuzz/journal_mend_test.cpp
  disc/disc_image_test.cpp disc/hard_disc_test.cpp disc/save_in_place_test.cpp disc/readers_test.cpp
  disc/directory_test.cpp
  catalogue/random_sequence_test.cpp catalogue/compaction_test.cpp catalogue/import_inf_test.cpp
  catalogue/rename_test.cpp
  prefs/xml_reader_test.cpp prefs/xml_writer_test.cpp prefs/text_forms_test.cpp
  link/protocol_test.cpp listings/catalogue_listing_test.cpp)
# A source renamed or moved must not silently drop out of the run.
foreach(src IN LISTS SECTROVE_RUN_UNDER_CHECK)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/tests/${src})
    message(FATAL_ERROR "SECTROVE_RUN_UNDER_CHECK names tests/${src}, which does not exist")
  endif()
endforeach()

# The tests' own code (their programs, fixtures and rigs) may be compiled with
# less optimisation than what they test: the ci preset gives -O1, which halves
# little of the checking and much of the compile time. The libraries under test
# are compiled as the build type says, as they ship.
set(SECTROVE_TEST_OPTIMIZE "" CACHE STRING "Optimisation flag for the tests' own code, e.g. -O1 (empty: as the build type)")
# The test programs may be linked by another linker than what ships: the ci
# and clang-check presets name gold, which links them several times faster
# than the default one. Used only where the compiler can link with it.
set(SECTROVE_TEST_LINKER "" CACHE STRING "Linker for the test programs, e.g. gold (empty: the compiler's default)")
set(SECTROVE_TEST_LINK_OPTIONS "")
if(SECTROVE_TEST_LINKER)
  include(CheckLinkerFlag)
  # The result is cached under the linker's name, so that naming another
  # linker in an existing build is checked afresh rather than taken on trust.
  string(MAKE_C_IDENTIFIER "SECTROVE_TEST_LINKER_${SECTROVE_TEST_LINKER}_WORKS" linker_works)
  check_linker_flag(CXX -fuse-ld=${SECTROVE_TEST_LINKER} ${linker_works})
  if(${linker_works})
    set(SECTROVE_TEST_LINK_OPTIONS -fuse-ld=${SECTROVE_TEST_LINKER})
  endif()
endif()
function(sectrove_test_code name)
  if(SECTROVE_TEST_OPTIMIZE)
    target_compile_options(${name} PRIVATE ${SECTROVE_TEST_OPTIMIZE})
  endif()
  target_link_options(${name} PRIVATE ${SECTROVE_TEST_LINK_OPTIONS})
endfunction()

# Precompiled headers for the test programs: the test frameworks, Qt's widgets
# and the standard headers most tests include, parsed once for all the
# GoogleTest programs and once for all the Qt Test programs instead of once per
# source file. Each set is compiled in a small program of its own built with
# the same options and libraries as the programs that reuse it. Left out where
# a compiler launcher (ccache) is set, which caches whole compiles and cannot
# with a precompiled header. The clang check's parse-only compiles reuse the
# GoogleTest set too: clang reads a precompiled header lazily, so most of what
# is left of such a compile is the parsing it saves.
option(SECTROVE_TEST_PCH "Precompiled headers for the test programs (without a compiler launcher)" ON)
set(SECTROVE_USE_TEST_PCH OFF)
if(SECTROVE_TEST_PCH AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(SECTROVE_USE_TEST_PCH ON)
endif()
set(SECTROVE_STD_PCH_HEADERS <string> <vector> <memory> <functional> <filesystem> <fstream> <optional>)

# Qt Test defines the folder of each program's build and sources
# (QT_TESTCASE_BUILDDIR, QT_TESTCASE_SOURCEDIR) for QFINDTESTDATA, which no test
# here uses (they find their data through SECTROVE_SOURCE_DIR). The definitions
# differ from folder to folder, and the compiler refuses a precompiled header
# made under other definitions, so they are left undefined for every Qt Test
# program and the program holding the header alike.
function(sectrove_qtest_code name)
  target_compile_options(${name} PRIVATE -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)
endfunction()

# Makes the program that holds a set of precompiled headers; `kind` is gtest or qtest.
function(sectrove_test_pch_holder kind)
  set(holder sectrove_${kind}_pch)
  if(NOT SECTROVE_USE_TEST_PCH OR TARGET ${holder})
    return()
  endif()
  set(main ${CMAKE_BINARY_DIR}/${holder}_main.cpp)
  file(WRITE ${main} "// Holds the precompiled headers the ${kind} programs reuse.\nint main() { return 0; }\n")
  add_executable(${holder} ${main})
  target_compile_options(${holder} PRIVATE ${SECTROVE_WARNINGS})
  sectrove_test_code(${holder})
  if(kind STREQUAL "gtest")
    target_link_libraries(${holder} PRIVATE sectrove_test_support GTest::gtest GTest::gmock GTest::gtest_main)
    target_precompile_headers(${holder} PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${SECTROVE_STD_PCH_HEADERS})
  else()
    target_link_libraries(${holder} PRIVATE sectrove_test_support Qt6::Test Qt6::Widgets
      Qt6::Core Qt6::Gui Qt6::PrintSupport Qt6::SerialPort Qt6::Multimedia)
    sectrove_qtest_code(${holder})
    target_precompile_headers(${holder} PRIVATE <QtWidgets> <QtTest> ${SECTROVE_STD_PCH_HEADERS})
  endif()
endfunction()

function(sectrove_use_test_pch name kind)
  if(SECTROVE_USE_TEST_PCH)
    sectrove_test_pch_holder(${kind})
    target_precompile_headers(${name} REUSE_FROM sectrove_${kind}_pch)
  endif()
endfunction()

# Test code several test programs share (a fixture), compiled once for all
# of them instead of once in each.
function(sectrove_test_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  sectrove_test_code(${name})
  target_link_libraries(${name} PUBLIC ${A_LIBS} sectrove_test_support)
endfunction()

# The GoogleTest programs are one per test folder, their sources compiled in
# batches of this many (a unity build): each source alone would instantiate the
# same test-framework, container and formatting code again, which is most of
# what a test source costs to compile. Sources of a batch share one
# translation unit, so their file-local helpers and fixtures need distinct names.
set(SECTROVE_GTEST_BATCH_SIZE 8 CACHE STRING "Test sources compiled together in one batch of a GoogleTest program (1: each alone)")

function(sectrove_gtest_batches name)
  if(SECTROVE_GTEST_BATCH_SIZE GREATER 1)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SECTROVE_GTEST_BATCH_SIZE})
  endif()
endfunction()

# A GoogleTest program; each test case becomes its own ctest entry so ctest -j
# spreads them. DEFINITIONS are compile definitions for all its sources.
function(sectrove_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;DEFINITIONS" ${ARGN})
  set(run_sources ${A_SOURCES})
  if(SECTROVE_CHECK_ONLY_TESTS)
    # Under the second compiler: the sources it runs make the program, the
    # others are parsed and checked only, in an object library whose compiles
    # write no objects.
    set(run_sources "")
    set(parsed_sources "")
    foreach(src IN LISTS A_SOURCES)
      get_filename_component(path ${src} ABSOLUTE)
      file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR}/tests ${path})
      if(path IN_LIST SECTROVE_RUN_UNDER_CHECK)
        list(APPEND run_sources ${src})
      else()
        list(APPEND parsed_sources ${src})
      endif()
    endforeach()
    if(parsed_sources)
      add_library(${name}_parsed OBJECT ${parsed_sources})
      target_compile_options(${name}_parsed PRIVATE ${SECTROVE_WARNINGS} -fsyntax-only)
      target_compile_definitions(${name}_parsed PRIVATE ${A_DEFINITIONS})
      sectrove_test_code(${name}_parsed)
      sectrove_gtest_batches(${name}_parsed)
      sectrove_use_test_pch(${name}_parsed gtest)
      target_link_libraries(${name}_parsed PRIVATE ${A_LIBS} sectrove_test_support GTest::gtest GTest::gmock)
    endif()
    if(NOT run_sources)
      return()
    endif()
  endif()
  add_executable(${name} ${run_sources})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  target_compile_definitions(${name} PRIVATE ${A_DEFINITIONS})
  sectrove_test_code(${name})
  sectrove_gtest_batches(${name})
  sectrove_use_test_pch(${name} gtest)
  target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_PREFIX "${name}."
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SECTROVE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# moc for test code, run here rather than by AUTOMOC. AUTOMOC hands moc every
# include folder of the program, Qt's among them, and moc then reads the whole
# of <QtWidgets> and <QtTest> again for each test source: seconds each, where
# the test classes need none of it (moc knows Q_OBJECT and the slot keywords
# itself, and what it makes is the same). So moc sees only the project's own
# folders. A source with classes of its own includes X.moc; a header beside a
# source (X.h with X.cpp) with classes is made into moc_X.cpp, compiled with
# the program.
function(sectrove_test_moc name)
  get_target_property(sources ${name} SOURCES)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}_moc)
  file(MAKE_DIRECTORY ${out_dir})
  set(moc_args -I${PROJECT_SOURCE_DIR}/src -I${PROJECT_SOURCE_DIR}/tests)
  set(included "")
  set(compiled "")
  foreach(src IN LISTS sources)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE cpp)
    if(NOT cpp MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(GET cpp STEM stem)
    cmake_path(REPLACE_EXTENSION cpp .h OUTPUT_VARIABLE header)
    file(STRINGS ${cpp} classes REGEX "Q_OBJECT" LIMIT_COUNT 1)
    if(classes)
      add_custom_command(OUTPUT ${out_dir}/${stem}.moc
        COMMAND $<TARGET_FILE:Qt6::moc> ${moc_args} ${cpp} -o ${out_dir}/${stem}.moc
        DEPENDS ${cpp} Qt6::moc
        COMMENT "moc ${stem}.cpp" VERBATIM)
      list(APPEND included ${out_dir}/${stem}.moc)
    endif()
    if(EXISTS ${header})
      file(STRINGS ${header} classes REGEX "Q_OBJECT" LIMIT_COUNT 1)
      if(classes)
        cmake_path(RELATIVE_PATH header BASE_DIRECTORY ${PROJECT_SOURCE_DIR}/tests OUTPUT_VARIABLE header_include)
        add_custom_command(OUTPUT ${out_dir}/moc_${stem}.cpp
          COMMAND $<TARGET_FILE:Qt6::moc> ${moc_args} -f${header_include} ${header} -o ${out_dir}/moc_${stem}.cpp
          DEPENDS ${header} Qt6::moc
          COMMENT "moc ${stem}.h" VERBATIM)
        list(APPEND compiled ${out_dir}/moc_${stem}.cpp)
      endif()
    endif()
  endforeach()
  if(included)
    set_source_files_properties(${included} PROPERTIES HEADER_FILE_ONLY ON GENERATED ON)
  endif()
  target_sources(${name} PRIVATE ${included} ${compiled})
  target_include_directories(${name} PRIVATE ${out_dir})
endfunction()

# A folder's Qt Test classes, in one program driving real widgets offscreen.
# Its sources are compiled in batches (one source file including the others):
# alone, each would instantiate the same Qt and Qt Test code again, and there
# is one link for the folder instead of one for each class.
# The program's main (tests/support/ui/qtest_main.h) runs the class its first
# argument names; each class stays an entry of its own in ctest, so that
# ctest -j spreads them: CLASSES lists them as ENTRY=CLASS.
set(SECTROVE_QTEST_BATCH_SIZE 0 CACHE STRING "Sources of a Qt Test program compiled together (0: all of them)")
function(sectrove_qtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;CLASSES" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests
    UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SECTROVE_QTEST_BATCH_SIZE})
  target_compile_options(${name} PRIVATE ${SECTROVE_WARNINGS})
  # A test class holds helpers from its source's anonymous namespace. In a
  # batch that source is included by another file, where g++ takes it for a
  # header and warns that every source including it would have its own.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  sectrove_test_code(${name})
  sectrove_qtest_code(${name})
  sectrove_use_test_pch(${name} qtest)
  sectrove_test_moc(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_qtest_main sectrove_test_support Qt6::Test Qt6::Widgets)
  set(listed "")
  foreach(entry IN LISTS A_CLASSES)
    string(REPLACE "=" ";" parts "${entry}")
    list(GET parts 0 test)
    list(GET parts 1 class)
    sectrove_qtest_entry(${test} ${name} ${class})
    list(APPEND listed ${class})
  endforeach()
  # A class the program holds but CLASSES leaves out would never run, and
  # nothing would say so.
  set(registered "")
  foreach(src IN LISTS A_SOURCES)
    cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE cpp)
    file(STRINGS ${cpp} lines REGEX "^SECTROVE_QTEST_(MAIN|RUN)\\(")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^SECTROVE_QTEST_(MAIN|RUN)\\(([A-Za-z_0-9]+).*" "\\2" class "${line}")
      list(APPEND registered ${class})
    endforeach()
  endforeach()
  foreach(class IN LISTS registered)
    if(NOT class IN_LIST listed)
      message(FATAL_ERROR "${name}: the test class ${class} has no entry in CLASSES, so it would never run")
    endif()
  endforeach()
endfunction()

# A ctest entry running one class of a Qt Test program offscreen; arguments
# after the class go to Qt Test (e.g. the functions to run).
function(sectrove_qtest_entry test program class)
  add_test(NAME ${test} COMMAND ${program} ${class} ${ARGN})
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SECTROVE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A Google Benchmark program: built by default, run by hand. CI runs none of
# them, so there (SECTROVE_BENCH_CHECK_ONLY, set by scripts/build-and-test
# under CI) their sources are compiled for their diagnostics only
# (-fsyntax-only), without code generation or linking.
option(SECTROVE_BENCH_CHECK_ONLY "Compile the benchmark programs' sources without building the programs (-fsyntax-only)" OFF)
function(sectrove_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  if(SECTROVE_BENCH_CHECK_ONLY)
    add_library(${name} OBJECT ${A_SOURCES})
    target_compile_options(${name} PRIVATE -fsyntax-only)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_test_support benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} sectrove_test_support benchmark::benchmark benchmark::benchmark_main)
endfunction()
