// The list of Qt Test classes in a program, which its main runs by name (see
// qtest_main.h); without Qt, so that the main compiles quickly.
#pragma once

namespace testsupport {

// Runs one class: argv[0] is the program, the rest Qt Test's arguments.
using QtTestRun = int (*)(int argc, char** argv);

// Makes `run` the way to run the class `name`; called at static
// initialisation by SECTROVE_QTEST_MAIN and SECTROVE_QTEST_RUN.
bool RegisterQtTest(const char* name, QtTestRun run);

}  // namespace testsupport
