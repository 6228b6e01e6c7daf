// The modification time a journal keeps: a committed save whose writes
// reached the file's time but not its contents (a failed write-back whose
// pages were dropped, a power cut that kept the inode but not the data) is
// still finished by the next open.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;
using ::testing::StartsWith;

using JournalTime = JournalTest;

// Puts `bytes` back into the file in place and its modification time back to
// `when`: what the disc holds after a power cut (or pages dropped after a
// failed writeback) that kept the inode's update of a write but not its data.
void LoseDataKeepTime(const fs::path& p, const std::vector<std::uint8_t>& bytes, struct timespec when) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    const struct timespec times[2] = {{0, UTIME_OMIT}, when};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

TEST_F(JournalTime, ACommittedSaveWhoseDataNeverReachedTheDiscIsStillFinished) {
    struct Case {
        const char* what;
        // Which write to the image fails (true) or ends the save (kill).
        bool failSync;  // the sync after every piece fails: "Save Will Complete On Next Open"
    };
    const Case cases[] = {
        {"the image's sync failed (the user told the save will complete), its pages dropped since", true},
        {"a power cut after the first piece was written: its data lost, the time kept", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        if (c.failSync) {
            const fs::path image = path;
            const Bytes after = discs.after;
            const int status = SaveInChild([image, after](posix_io::Op op, int fd) {
                // Every piece in: this write is the sync.
                return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
            });
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        } else {
            TornSave(path, "disc.dat");
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(fs::exists(JournalOf(path))) << "the save was never committed";
        ASSERT_NE(ReadFile(path), discs.before) << "nothing reached the image";
        LoseDataKeepTime(path, discs.before, ModifiedAt(path));
        if (HasFatalFailure()) return;
        const Messages opened = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_THAT(opened, ::testing::ElementsAre(StartsWith("Unfinished Save Completed : " + path.string())));
        EXPECT_EQ(ReadFile(path), discs.after) << "the committed save was lost";
    }
}

}  // namespace
