// Writing host files whole or not at all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "disc/atomic_file.h"
#include "disc/posix_io.h"
#include "support/temp_dir.h"

namespace {

std::string ReadText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::span<const std::uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(AtomicFile, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    TempDir dir;
    std::filesystem::create_directories(dir / "real");
    std::ofstream(dir / "real" / "disc.adf") << "old";
    std::filesystem::create_symlink(dir / "real" / "disc.adf", dir / "link.adf");
    ASSERT_TRUE(atomic_file::WriteFileAtomically(dir / "link.adf", AsBytes("new bytes")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.adf"));
    EXPECT_EQ(ReadText(dir / "real" / "disc.adf"), "new bytes");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), {}), 1) << "no temporary file left";
}

TEST(AtomicFile, LargeAndSmallPiecesArriveInOrder) {
    TempDir dir;
    atomic_file::AtomicFileWriter w(dir / "out");
    ASSERT_TRUE(w.Open());
    const std::string small(100, 'a'), large(300 * 1024, 'b');
    ASSERT_TRUE(w.Write(AsBytes(small)));
    ASSERT_TRUE(w.Write(AsBytes(large)));
    ASSERT_TRUE(w.Write(AsBytes(small)));
    ASSERT_TRUE(w.Commit());
    EXPECT_EQ(ReadText(dir / "out"), small + large + small);
}

TEST(AtomicFile, ADiscardedWriteLeavesTheOldFile) {
    TempDir dir;
    std::ofstream(dir / "keep") << "old";
    {
        atomic_file::AtomicFileWriter w(dir / "keep");
        ASSERT_TRUE(w.Open());
        ASSERT_TRUE(w.Write(AsBytes("never")));
    }
    EXPECT_EQ(ReadText(dir / "keep"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A folder that cannot be synced after the rename leaves the rename in doubt:
// the writer reports failure, so the old file must be what the name holds,
// and no hidden file is left beside it.
TEST(AtomicFile, AFolderThatCannotBeSyncedLeavesTheOldFile) {
    TempDir dir;
    std::ofstream(dir / "keep") << "old";
    posix_io::SetFaultHook([](posix_io::Op op, int fd) {
        struct stat st {};
        return op == posix_io::Op::kWrite && fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    });
    atomic_file::AtomicFileWriter w(dir / "keep");
    const bool opened = w.Open();
    const bool written = opened && w.Write(AsBytes("new"));
    const bool committed = written && w.Commit();
    posix_io::SetFaultHook({});
    ASSERT_TRUE(written);
    EXPECT_FALSE(committed);
    EXPECT_EQ(w.TakeDescriptor(), -1);
    EXPECT_EQ(ReadText(dir / "keep"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The new file takes the old one's place as the user set it up: its mode, and
// (where this user may give them) its owner and group; through a link too.
TEST(AtomicFile, KeepsTheModeOwnerAndGroupOfTheFileItReplaces) {
    TempDir dir;
    const auto file = dir / "disc.adl";
    std::ofstream(file) << "old";
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) { ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    ASSERT_TRUE(atomic_file::WriteFileAtomically(file, AsBytes("new")));
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (root) { EXPECT_EQ(after.st_uid, 65534u); }
    EXPECT_EQ(ReadText(file), "new");

    // Through a link: the link stays, the file it names keeps its mode.
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    std::filesystem::create_symlink(file, dir / "link.adl");
    ASSERT_TRUE(atomic_file::WriteFileAtomically(dir / "link.adl", AsBytes("linked")));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.adl"));
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    EXPECT_EQ(ReadText(file), "linked");
}

// A file that did not exist gets the mode a new file gets.
TEST(AtomicFile, ANewFileGetsTheModeOfAFreshFile) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    ASSERT_TRUE(atomic_file::WriteFileAtomically(dir / "fresh.adf", AsBytes("x")));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "fresh.adf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// Each change the writer makes fails in turn, as a failing disc would (every
// write of its buffer, the new file's sync, the rename, the folder's sync): a
// write reported failed leaves the old file as it was and nothing beside it,
// and a write to a new name leaves no file at all under that name; once no
// step fails, the name holds the new bytes.
TEST(AtomicFile, AFailureAtAnyStepLeavesTheOldFileAndNothingElse) {
    const std::string large(700 * 1024, 'n');  // more than one buffer's worth
    for (const bool existed : {true, false}) {
        int failAt = 1;
        for (;; ++failAt) {
            SCOPED_TRACE(std::string(existed ? "over a file" : "a new name") + ", step " + std::to_string(failAt));
            TempDir dir;
            if (existed) std::ofstream(dir / "keep") << "old";
            int asked = 0;
            posix_io::SetFaultHook([&](posix_io::Op, int) { return ++asked == failAt; });
            const bool written = atomic_file::WriteFileAtomically(dir / "keep", AsBytes(large));
            posix_io::SetFaultHook({});
            if (asked < failAt) {
                EXPECT_TRUE(written);
                EXPECT_EQ(ReadText(dir / "keep"), large);
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing beside it";
                break;
            }
            EXPECT_FALSE(written) << "a failed step is a failed write";
            if (existed) {
                EXPECT_EQ(ReadText(dir / "keep"), "old");
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing beside it";
            } else {
                EXPECT_FALSE(std::filesystem::exists(dir / "keep")) << "a file not saved is not there";
                EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0) << "nothing at all";
            }
        }
        EXPECT_GE(failAt, 5) << "writes, the sync, the rename and the folder's sync were each asked";
    }
}

// A disc that fills up while the new file is written (here a file size limit,
// which refuses a write as a full disc does, whoever runs the test): the
// write fails, and the old file and its folder are as they were.
TEST(AtomicFile, AWriteTheDiscRefusesLeavesTheOldFileAndNothingElse) {
    TempDir dir;
    std::ofstream(dir / "keep") << "old";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
        const std::string large(1024 * 1024, 'n');
        ::_exit(atomic_file::WriteFileAtomically(dir / "keep", AsBytes(large)) ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no limit could be set; 3: reported written";
    EXPECT_EQ(ReadText(dir / "keep"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

}  // namespace
