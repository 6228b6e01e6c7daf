// A committed save whose writes reached the file's time but not its contents
// (a failed write-back whose pages were dropped, a power cut that kept the
// inode but not the data) is still finished by the next open, and one whose
// new bytes the open finds only in pages that never reached the device is
// made to last by that open, or said not to be.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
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

class JournalTime : public JournalTest {
protected:
    // A save of the usual edit whose image sync fails once every piece is in:
    // it says "Save Will Complete On Next Open" and leaves the new bytes in
    // pages that never reached the device.
    int SaveWhoseSyncFails() {
        return SaveInChild([image = path, after = discs.after](posix_io::Op op, int fd) {
            // Every piece in: this write is the sync.
            return op == posix_io::Op::kWrite && fd >= 0 && NameOf(fd) == "disc.dat" && ReadFile(image) == after;
        });
    }
};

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
            ASSERT_TRUE(WIFEXITED(SaveWhoseSyncFails()));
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

// A save told "Save Will Complete On Next Open" because the image's sync
// failed once every piece was in: the pages hold the new bytes, clean after
// the failed write-back, and a later sync of the file reports nothing (the
// error is reported once, and the save saw it). The system may drop those
// pages for the device's old bytes at any time; here just after the next open
// has checked the journal against them. That open must write every piece
// again and sync it (a write that reaches the device, or fails where it is
// seen) before the journal goes, and say so where it cannot. Its own writes
// move the file's time on, which must not make a later open take the file for
// another writer's.
TEST_F(JournalTime, ASaveWhoseSyncFailedIsMadeToLastByTheNextOpen) {
    enum class Then { kWritesLast, kWritesFail, kKilledOnceWritten };
    struct Case {
        const char* what;
        Then then;
    };
    const Case cases[] = {
        {"the open's writes reach the device", Then::kWritesLast},
        {"the device refuses the open's writes too", Then::kWritesFail},
        {"the open killed once it wrote every piece again, then a power cut losing them but not the time", Then::kKilledOnceWritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Afresh();
        ASSERT_TRUE(WIFEXITED(SaveWhoseSyncFails()));
        ASSERT_THAT(ChildSaid(), ::testing::ElementsAre(StartsWith("Save Will Complete On Next Open")));
        ASSERT_EQ(ReadFile(path), discs.after) << "the pages hold every new byte";
        ASSERT_TRUE(fs::exists(JournalOf(path)));
        // The next open. The pages go once it has read the journal, at its
        // first change to the image; every change after that fails where the
        // device still refuses writes.
        const fs::path image = path;
        const std::string journalName = JournalOf(path).filename().string();
        const Bytes before = discs.before, after = discs.after;
        const Then then = c.then;
        posix_io::FaultHook drop = [=, checked = false, dropped = false](posix_io::Op op, int fd) mutable {
            if (fd < 0) return false;
            const std::string name = NameOf(fd);
            if (op == posix_io::Op::kRead && name == journalName) checked = true;
            if (op != posix_io::Op::kWrite || name != "disc.dat" || !checked) return false;
            if (!dropped) {
                dropped = true;
                LoseDataKeepTime(image, before, ModifiedAt(image));
            } else if (then == Then::kKilledOnceWritten && ReadFile(image) == after) {
                ::kill(::getpid(), SIGKILL);  // every piece written again: this is the sync
            }
            return then == Then::kWritesFail;
        };
        if (c.then == Then::kKilledOnceWritten) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                posix_io::SetFaultHook(std::move(drop));
                Module2::LoadDisc_DAT(path);
                ::_exit(0);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status)) << "the open never wrote every piece again";
            ASSERT_TRUE(fs::exists(JournalOf(path)));
            LoseDataKeepTime(path, discs.before, ModifiedAt(path));
            if (HasFatalFailure()) return;
        } else {
            posix_io::SetFaultHook(std::move(drop));
            const Messages said = Open(path);
            Module1::DiscImg->CloseFile();
            posix_io::SetFaultHook({});
            if (c.then == Then::kWritesLast) {
                // The image showed the saved disc already: nothing new is said.
                EXPECT_THAT(said, ::testing::IsEmpty());
                EXPECT_EQ(ReadFile(path), discs.after) << "the save the user was told would complete is gone";
                EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
                continue;
            }
            EXPECT_THAT(said, ::testing::ElementsAre("Unfinished Save Not Completed : " + path.string()));
            EXPECT_TRUE(fs::exists(JournalOf(path))) << "the journal went with the save unmade";
        }
        // The device takes writes again: the next open finishes the save.
        const Messages said = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_THAT(said, ::testing::ElementsAre("Unfinished Save Completed : " + path.string()));
        EXPECT_EQ(ReadFile(path), discs.after);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"});
    }
}

}  // namespace
