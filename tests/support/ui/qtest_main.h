// The Qt Test classes of a folder share one program, compiled in batches: a
// program of their own each would compile and link Qt Test's main, moc's
// output and the same inline Qt code again for every class. The program's
// first argument names the class to run; the rest are Qt Test's own
// (function names, -o, -v2 and so on):
//   build-ci/tests/link_ui_tests FrmCliTest sendsACommand
// Each class still runs in a process of its own, with an application of its
// own, as a program of its own would.
#pragma once

#include <QApplication>
#include <QTest>

#include "support/ui/qtest_registry.h"

namespace testsupport {

// What a class's own main would do (Qt's QTEST_MAIN): the class's initMain,
// if it has one, before anything else (for what must be in place before the
// application starts), then the application at a fixed 96 dots per inch, so
// that sizes do not depend on the machine.
template <class TestObject>
int RunQtTest(int argc, char** argv) {
    if constexpr (requires { TestObject::initMain(); }) {
        TestObject::initMain();
    }
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
#ifdef QT_KEYPAD_NAVIGATION
    QApplication::setNavigationMode(Qt::NavigationModeNone);
#endif
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace testsupport

// Registers a test class with the program's main, run as QTEST_MAIN would.
#define SECTROVE_QTEST_MAIN(TestObject) SECTROVE_QTEST_RUN(TestObject, ::testsupport::RunQtTest<TestObject>)

// Registers a test class that starts its application its own way: `run`
// makes the application and returns what QTest::qExec returns.
#define SECTROVE_QTEST_RUN(TestObject, run) \
    [[maybe_unused]] static const bool sectroveQtTest_##TestObject = ::testsupport::RegisterQtTest(#TestObject, run);
