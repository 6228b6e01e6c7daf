// The modification time a journal keeps: a committed save whose writes
// reached the file's time but not its contents (a failed write-back whose
// pages were dropped, a power cut that kept the inode but not the data) is
// still finished by the next open.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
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

struct timespec MTimeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0);
    return st.st_mtim;
}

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
        const fs::path said = dir / "said.txt";
        const Bytes after = discs.after;
        const fs::path image = path;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!Module2::LoadDisc_DAT(path)) ::_exit(3);
            Edit(discs.before, discs.after);
            host.messages.clear();
            posix_io::SetFaultHook([&, writes = 0](posix_io::Op op, int fd) mutable {
                if (op != posix_io::Op::kWrite || fd < 0 || NameOf(fd) != "disc.dat") return false;
                if (c.failSync) return ReadFile(image) == after;  // every piece in: this is the sync
                if (++writes == 2) ::kill(::getpid(), SIGKILL);
                return false;
            });
            Module2::SaveDisc_DAT(path, false);
            std::ofstream out(said);
            for (const auto& m : host.messages) out << m << "\n";
            out.close();
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (c.failSync) {
            ASSERT_TRUE(WIFEXITED(status));
            std::ifstream in(said);
            std::string first;
            std::getline(in, first);
            ASSERT_THAT(first, StartsWith("Save Will Complete On Next Open"));
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
        }
        ASSERT_TRUE(fs::exists(JournalOf(path))) << "the save was never committed";
        ASSERT_NE(ReadFile(path), discs.before) << "nothing reached the image";
        LoseDataKeepTime(path, discs.before, MTimeOf(path));
        if (HasFatalFailure()) return;
        const Messages opened = Open(path);
        Module1::DiscImg->CloseFile();
        EXPECT_THAT(opened, ::testing::ElementsAre(StartsWith("Unfinished Save Completed : " + path.string())));
        EXPECT_EQ(ReadFile(path), discs.after) << "the committed save was lost";
    }
}

}  // namespace
