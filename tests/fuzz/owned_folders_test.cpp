// Temporary folders named after their process: the next run removes those of
// processes that are gone, however they ended, and leaves the others.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

#include "support/cannot_run.h"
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

// A folder `age` old: its own time and everything's in it.
void Age(const fs::path& folder, std::chrono::hours age) {
    const auto then = fs::file_time_type::clock::now() - age;
    for (const auto& e : fs::directory_iterator(folder)) fs::last_write_time(e.path(), then);
    fs::last_write_time(folder, then);
}

TEST(OwnedFolders, RemovesFoldersWithoutAPidOnlyOnceADayOld) {
    TempDir temp;
    struct Case {
        std::string name;
        std::chrono::hours age;
        bool removed;
    };
    const Case cases[] = {
        {"sectrove-fuzz-a1B2c3", std::chrono::hours(25), true},
        {"sectrove-fuzz-000000", std::chrono::hours(24 * 30), true},
        {"sectrove-fuzz-a1B2c4", std::chrono::hours(23), false},   // may still be in use
        {"sectrove-fuzz-a1B2c", std::chrono::hours(25), false},    // not as mkdtemp names
        {"sectrove-fuzz-a1B2c3d", std::chrono::hours(25), false},
        {"sectrove-fuzz-a1_2c3", std::chrono::hours(25), false},
        {"sectrove-test-a1B2c3", std::chrono::hours(25), false},   // another prefix
    };
    for (const Case& c : cases) {
        MakeFolderWithFile(temp / c.name);
        Age(temp / c.name, c.age);
    }
    EXPECT_EQ(testsupport::RemoveStaleFolders(temp.path(), "sectrove-fuzz"), 2);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(temp / c.name), !c.removed) << c.name;
}

// Links named as stale folders, and plain files, are left, with what they name.
TEST(OwnedFolders, LeavesLinksAndFilesNamedAsStaleFolders) {
    TempDir temp;
    const std::string gone = std::to_string(GonePid());
    MakeFolderWithFile(temp / "elsewhere");
    fs::create_directory_symlink(temp / "elsewhere", temp / ("sectrove-fuzz-" + gone + "-a1B2c3"));
    fs::create_directory_symlink(temp / "elsewhere", temp / "sectrove-fuzz-a1B2c3");
    std::ofstream(temp / ("sectrove-fuzz-" + gone + "-file")) << "x";
    EXPECT_EQ(testsupport::RemoveStaleFolders(temp.path(), "sectrove-fuzz"), 0);
    EXPECT_TRUE(fs::exists(temp / "elsewhere" / "left.bin"));
    EXPECT_TRUE(fs::is_symlink(temp / ("sectrove-fuzz-" + gone + "-a1B2c3")));
    EXPECT_TRUE(fs::is_symlink(temp / "sectrove-fuzz-a1B2c3"));
    EXPECT_TRUE(fs::is_regular_file(temp / ("sectrove-fuzz-" + gone + "-file")));
}

// Tests run as root in CI: a stale folder another user made in a shared
// temporary folder is theirs to remove, not ours.
TEST(OwnedFolders, LeavesAnotherUsersStaleFolders) {
    if (::geteuid() != 0) SECTROVE_CANNOT_RUN("giving a folder to another user needs root");
    TempDir temp;
    const std::string gone = std::to_string(GonePid());
    const fs::path withPid = temp / ("sectrove-fuzz-" + gone + "-a1B2c3");
    const fs::path withoutPid = temp / "sectrove-fuzz-a1B2c3";
    for (const fs::path& folder : {withPid, withoutPid}) {
        MakeFolderWithFile(folder);
        Age(folder, std::chrono::hours(48));
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    }
    EXPECT_EQ(testsupport::RemoveStaleFolders(temp.path(), "sectrove-fuzz"), 0);
    EXPECT_TRUE(fs::exists(withPid / "left.bin"));
    EXPECT_TRUE(fs::exists(withoutPid / "left.bin"));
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
