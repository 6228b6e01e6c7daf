// Temporary folders named after their process: the next run removes those of
// processes that are gone, however they ended, and leaves the others.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

#include "support/owned_folders.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
pid_t GonePid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void MakeFolderWithFile(const fs::path& folder) {
    fs::create_directories(folder);
    std::ofstream(folder / "left.bin") << "x";
}

// TMPDIR pointed at a folder of the test's own while it lives.
class TmpDirAt {
public:
    explicit TmpDirAt(const fs::path& dir) {
        if (const char* old = std::getenv("TMPDIR")) mOld = old;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~TmpDirAt() {
        if (mOld) ::setenv("TMPDIR", mOld->c_str(), 1);
        else ::unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> mOld;
};

TEST(OwnedFolders, RemovesOnlyTheFoldersOfProcessesThatAreGone) {
    TempDir temp;
    const std::string gone = std::to_string(GonePid());
    const std::string own = std::to_string(::getpid());
    const std::string parent = std::to_string(::getppid());
    struct Case {
        std::string name;
        bool removed;
    };
    const Case cases[] = {
        {"sectrove-fuzz-" + gone + "-a1B2c3", true},
        {"sectrove-fuzz-" + own + "-a1B2c3", false},
        {"sectrove-fuzz-" + parent + "-a1B2c3", false},
        {"sectrove-fuzz-1-a1B2c3", false},                // init runs
        {"sectrove-fuzz-a1B2c3", false},                  // no pid: not ours to judge
        {"sectrove-fuzz-" + gone, false},                 // nothing after the pid
        {"sectrove-fuzz-" + gone + "x-a", false},         // not a number
        {"sectrove-test-" + gone + "-a1B2c3", false},     // another prefix
        {"other-" + gone + "-a1B2c3", false},
    };
    for (const Case& c : cases) MakeFolderWithFile(temp / c.name);
    EXPECT_EQ(testsupport::RemoveStaleFolders(temp.path(), "sectrove-fuzz"), 1);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp / c.name), !c.removed) << c.name;
}

TEST(OwnedFolders, ANewFolderCarriesThePidAndClearsWhatAKilledRunLeft) {
    TempDir temp;
    TmpDirAt tmp(temp.path());
    // A run killed while its folder held a file.
    const pid_t child = ::fork();
    if (child == 0) {
        const fs::path mine = testsupport::NewOwnedFolder("sectrove-fuzz");
        std::ofstream(mine / "input.adf") << "x";
        ::raise(SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    int left = 0;
    for (const auto& e : fs::directory_iterator(temp.path()))
        left += e.path().filename().string().starts_with("sectrove-fuzz-" + std::to_string(child) + "-");
    ASSERT_EQ(left, 1);

    const fs::path next = testsupport::NewOwnedFolder("sectrove-fuzz");
    EXPECT_TRUE(next.filename().string().starts_with("sectrove-fuzz-" + std::to_string(::getpid()) + "-"));
    EXPECT_TRUE(fs::is_directory(next));
    std::vector<std::string> now;
    for (const auto& e : fs::directory_iterator(temp.path())) now.push_back(e.path().filename().string());
    EXPECT_EQ(now, std::vector<std::string>{next.filename().string()});
}

}  // namespace
