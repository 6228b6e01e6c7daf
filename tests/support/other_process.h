// Asking how the open image looks to another process: `check` runs in a forked
// copy of this one, after the copy has closed its duplicate of the image's
// descriptor (so whatever lock the image holds stays with this process's
// own). Wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test when the
// fork or the wait fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace testsupport {

inline void ExpectInOtherProcess(const std::function<bool()>& check, const std::string& what = {}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Module1::DiscImg->CloseFile();
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
}

}  // namespace testsupport
