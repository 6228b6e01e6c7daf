// A check that cannot run here must say why. On a developer's machine it is
// skipped with its reason; under CI (CI set in the environment) it fails, so a
// missing tool or right can never pass unnoticed.
#pragma once

#include <cstdlib>
#include <string_view>

namespace testsupport {

inline bool InCI() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && *ci != '\0' && std::string_view(ci) != "0" && std::string_view(ci) != "false";
}

}  // namespace testsupport

// GoogleTest: use in place of GTEST_SKIP() << reason.
#define SECTROVE_CANNOT_RUN(reason)                                        \
    do {                                                                   \
        if (::testsupport::InCI()) GTEST_FAIL() << "cannot run in CI: " << (reason); \
        GTEST_SKIP() << (reason);                                          \
    } while (0)

// Qt Test: use in place of QSKIP(reason).
#define SECTROVE_QT_CANNOT_RUN(reason)                                     \
    do {                                                                   \
        if (::testsupport::InCI()) QFAIL("cannot run in CI: " reason);      \
        QSKIP(reason);                                                     \
    } while (0)
