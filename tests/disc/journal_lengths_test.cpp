// A save of an image whose file is as long as its disc, longer by a part of a
// sector, or shorter, killed at every change it makes, and cut off by a power
// failure that keeps its writes but loses its change of length: the next open
// shows the old disc or finishes the save, and never takes the save's journal
// for another image's.
#include <gmock/gmock.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc/save_journal.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;

class JournalLengths : public JournalTest {
protected:
    // A save of `edit` over a file holding `old`, its process killed before
    // its `n`th write unless it ends first: the child's status.
    template <class EditFn>
    int SaveKilledBeforeWrite(int n, const Bytes& old, EditFn edit) {
        WriteFile(path, old);
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        written = st.st_mtim;
        return SaveInChild(path, path, edit, [n, changes = 0](posix_io::Op op, int) mutable {
            if (op == posix_io::Op::kWrite && ++changes == n) ::kill(::getpid(), SIGKILL);
            return false;
        });
    }
    // The image file's modification time before the last save began.
    struct timespec written {};
    // Opens the image as the next start does, then closes it: false when it
    // would not open, else what the open said in `said`.
    bool Reopen(Messages& said) {
        host.messages.clear();
        if (!Module2::LoadDisc_DAT(path)) return false;
        said = host.messages;
        Module1::DiscImg->CloseFile();
        return true;
    }
    // Clears what a killed save left: its state and every file beside the image.
    void ClearLeftovers() {
        fs::remove_all(host.stateHome.path() / "Sectrove");
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename() != "disc.dat") fs::remove_all(e.path());
    }
};
using Bytes = std::vector<std::uint8_t>;

// The journal beside `image` holds a save still to be applied: its magic and
// state 1 ("committed"), read as the layout says.
bool CommittedBeside(const fs::path& image) {
    const Bytes j = ReadFile(JournalOf(image));
    return j.size() >= 96 && std::string(j.begin(), j.begin() + 8) == "SCTVJRN4" && j[8] == 1;
}

TEST_F(JournalLengths, ASaveThatLengthensAFileSurvivesAKillOrAPowerCutAtEveryStep) {
    const std::size_t disc = discs.before.size();  // the length the disc's map gives
    ASSERT_EQ(disc % 1024, 0u);
    struct Case {
        const char* what;
        std::size_t length;  // of the file before the save
    };
    const Case cases[] = {
        {"as long as its disc", disc},
        {"longer by part of a sector", disc + 333},
        {"shorter than its disc", disc - 3 * 1024},
    };
    // A changed byte near the end of the file's last sector: for the odd
    // length it lies past the end of the file, which the save lengthens to
    // the end of that sector; and one just before the file's end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes old = discs.before;
        old.resize(c.length, 0x3C);
        const std::size_t poke = (c.length + 255) / 256 * 256 - 20;
        auto edit = [&] {
            Edit(discs.before, discs.after);
            Module1::DiscImg->WriteBytes(static_cast<std::int64_t>(poke), Bytes{0x99});
            // And one inside the file, in the same unit of the disc.
            Module1::DiscImg->WriteBytes(static_cast<std::int64_t>(c.length - 10), Bytes{0x77});
        };
        // The disc the save makes when nothing stops it.
        WriteFile(path, old);
        ASSERT_EQ(SaveInChild(path, path, edit, {}), 0);
        const Bytes now = ReadFile(path);
        ASSERT_GE(now.size(), c.length);
        EXPECT_EQ(now[poke], 0x99);
        if (c.length % 256 != 0) EXPECT_EQ(now.size(), (c.length + 255) / 256 * 256) << "lengthened to the end of its sector";
        int kills = 0, cuts = 0;
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 500) << "the save never ended";
            const int status = SaveKilledBeforeWrite(n, old, edit);
            const bool finished = WIFEXITED(status);
            if (finished) ASSERT_EQ(WEXITSTATUS(status), 0) << "the save failed";
            const std::string when = "killed before change " + std::to_string(n);
            // The power fails as well: the file's change of length is lost
            // (with the time of that change, which was made with it), what
            // was written inside its old length kept.
            const Bytes left = ReadFile(path);
            const bool cut = !finished && left.size() > c.length && CommittedBeside(path);
            if (cut) {
                ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.length)), 0);
                const struct timespec times[2] = {{0, UTIME_OMIT}, written};
                ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                ++cuts;
            }
            Messages said;
            ASSERT_TRUE(Reopen(said)) << when;
            const Bytes opened = ReadFile(path);
            EXPECT_TRUE(said.empty() || said == Messages{"Unfinished Save Completed : " + path.string()})
                << when << (cut ? ", the length lost" : "") << ": " << ::testing::PrintToString(said);
            EXPECT_TRUE(opened == old || opened == now) << when << (cut ? ", the length lost" : "") << ": neither disc";
            if (finished) EXPECT_EQ(opened, now);
            if (finished) break;
            ++kills;
            ClearLeftovers();
        }
        EXPECT_GE(kills, 4);
        if (c.length % 256 != 0) EXPECT_GE(cuts, 1) << "some kills came after the file was lengthened";
    }
}

// Bytes as an image holds them: a file reads as zeros past its end, so zeros
// at its end say nothing.
Bytes Trimmed(Bytes b) {
    while (!b.empty() && b.back() == 0) b.pop_back();
    return b;
}

TEST_F(JournalLengths, ASaveThatChangesTheSizeOfItsDiscSurvivesAKillAtEveryStep) {
    // The disc's size is the 24-bit number of sectors at byte 252 of its
    // map; the disc here has 4224.
    struct Case {
        const char* what;
        std::size_t length;    // of the file before the save
        std::uint32_t sectors; // the disc's size after it
    };
    const Case cases[] = {
        {"a file shorter than its disc, the disc made smaller", 700 * 1024, 2000},
        {"a file as long as its disc, the disc made larger", 4224 * 256, 8000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes old = discs.before;
        old.resize(c.length);
        auto edit = [&] {
            Edit(discs.before, discs.after);
            const Bytes total{static_cast<std::uint8_t>(c.sectors), static_cast<std::uint8_t>(c.sectors >> 8), 0};
            Module1::DiscImg->WriteBytes(252, total);
        };
        WriteFile(path, old);
        ASSERT_EQ(SaveInChild(path, path, edit, {}), 0);
        const Bytes now = ReadFile(path);
        ASSERT_EQ(now[252] | now[253] << 8, static_cast<int>(c.sectors));
        int kills = 0;
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 500) << "the save never ended";
            const int status = SaveKilledBeforeWrite(n, old, edit);
            const bool finished = WIFEXITED(status);
            if (finished) ASSERT_EQ(WEXITSTATUS(status), 0) << "the save failed";
            const std::string when = "killed before change " + std::to_string(n);
            Messages said;
            ASSERT_TRUE(Reopen(said)) << when;
            const Bytes opened = ReadFile(path);
            EXPECT_TRUE(said.empty() || said == Messages{"Unfinished Save Completed : " + path.string()})
                << when << ": " << ::testing::PrintToString(said);
            EXPECT_TRUE(Trimmed(opened) == Trimmed(old) || Trimmed(opened) == Trimmed(now)) << when << ": neither disc";
            if (finished) break;
            ++kills;
            ClearLeftovers();
        }
        EXPECT_GE(kills, 4);
    }
}

}  // namespace
