// Saves killed at every write they make (the journal's, the folder's, the
// image's, the new file's): the next open gives every name the disc it held
// or the whole new one, finishes a save that had begun to write the image,
// says nothing else and leaves nothing beside the image.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"
#include "disc_test_files.h"
#include "journal_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace disctest;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using JournalKills = JournalTest;

// Saves of shapes the other tables of kills leave out, each killed at every
// write it makes in turn until one runs to its end: the image holds the old
// disc or the new one after the next open, the new one wherever the save had
// written the image, and the open says at most that it finished the save.
TEST_F(JournalKills, ASaveOfAnyShapeKilledAtAnyStepIsOldOrFinished) {
    struct Shape {
        const char* what;
        // The file before the save, from the `before` disc.
        std::function<Bytes(const Bytes&)> file;
        // The disc saved.
        std::function<Bytes()> disc;
    };
    const auto tail = Pattern(77, 9);
    const Shape shapes[] = {
        // The first changed piece lies late in the file.
        {"the only change 900 KB in", [](const Bytes& b) { return b; },
         [&] {
             Bytes a = discs.before;
             a[900 * 1024 + 3] ^= 0x33;
             return a;
         }},
        // No piece differs from what the image holds.
        {"changed blocks written back with the bytes they hold", [](const Bytes& b) { return b; }, [&] { return discs.before; }},
        // The save may only lengthen the file, to a whole sector.
        {"a file longer than its disc by an odd length",
         [&](const Bytes& b) {
             Bytes f = b;
             f.insert(f.end(), tail.begin(), tail.end());
             return f;
         },
         [&] { return discs.before; }},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        const Bytes before = s.file(discs.before);
        const Bytes disc = s.disc();
        Bytes after = before;
        std::copy(disc.begin(), disc.end(), after.begin());
        auto edit = [&] {
            if (disc == discs.before) {
                // Blocks written back with what they hold.
                Module1::DiscImg->WriteBytes(16 * 1024, Bytes(discs.before.begin() + 16 * 1024, discs.before.begin() + 20 * 1024));
            } else {
                Edit(discs.before, disc);
            }
        };
        {
            // The save unkilled: what it leaves. It changes nothing it was not
            // asked to; a file ending inside a sector may be lengthened to the
            // sector's end with zeros.
            Afresh();
            WriteFile(path, before);
            ASSERT_EQ(SaveInChild(path, path, edit, {}), 0);
            const Bytes whole = ReadFile(path);
            ASSERT_GE(whole.size(), after.size());
            ASSERT_TRUE(std::equal(after.begin(), after.end(), whole.begin())) << "the save changed bytes it was not asked to";
            for (std::size_t i = after.size(); i < whole.size(); ++i) ASSERT_EQ(whole[i], 0) << i;
            after = whole;
        }
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 200) << "the save never ended";
            SCOPED_TRACE("killed at write " + std::to_string(n));
            Afresh();
            WriteFile(path, before);
            const fs::path written = dir / "image-written";
            fs::remove(written);
            const int status = SaveInChild(path, path, edit, [n, written, writes = 0](posix_io::Op op, int fd) mutable {
                if (op != posix_io::Op::kWrite) return false;
                if (++writes == n) ::kill(::getpid(), SIGKILL);
                // An earlier write to the image was made.
                if (fd >= 0 && NameOf(fd) == "disc.dat") std::ofstream(written) << "x";
                return false;
            });
            const bool reached = fs::exists(written);
            const Messages said = Open(path);
            Module1::DiscImg->CloseFile();
            const Bytes now = ReadFile(path);
            EXPECT_TRUE(now == before || now == after) << "neither disc";
            if (reached) EXPECT_EQ(now, after) << "a save that had begun to write the image was not finished";
            for (const auto& m : said) EXPECT_THAT(m, StartsWith("Unfinished Save Completed : ")) << m;
            EXPECT_EQ(Entries(folder), std::vector<std::string>{"disc.dat"}) << "left beside the image";
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(now, after);
                break;
            }
        }
    }
}

// Save As to another name, new or over a file there, killed at every write
// it makes in turn: the image it came from is untouched, the name holds what
// it held or the whole new disc, opens without a word, and what a killed
// writer left is gone after the name's next open.
TEST_F(JournalKills, ASaveAsKilledAtAnyStepLeavesEachNameWhole) {
    const fs::path to = folder / "copy.dat";
    for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over a file there" : "to a new name");
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 200) << "the save never ended";
            SCOPED_TRACE("killed at write " + std::to_string(n));
            Afresh();
            if (over) WriteFile(to, discs.other);
            const int status = SaveInChild(path, to, [&] { Edit(discs.before, discs.after); }, [n, writes = 0](posix_io::Op op, int) mutable {
                if (op == posix_io::Op::kWrite && ++writes == n) ::kill(::getpid(), SIGKILL);
                return false;
            });
            EXPECT_EQ(ReadFile(path), discs.before);
            if (fs::exists(to)) {
                const Bytes now = ReadFile(to);
                EXPECT_TRUE(now == discs.after || (over && now == discs.other)) << "torn or lost";
                EXPECT_THAT(Open(to), IsEmpty());
                Module1::DiscImg->CloseFile();
                EXPECT_EQ(ReadFile(to), now);
            } else {
                EXPECT_FALSE(over) << "the file saved over is gone";
            }
            EXPECT_THAT(Open(path), IsEmpty());
            Module1::DiscImg->CloseFile();
            EXPECT_EQ(ReadFile(path), discs.before);
            if (!fs::exists(to)) {
                WriteFile(to, discs.other);
                Open(to);
                Module1::DiscImg->CloseFile();
                fs::remove(to);
            }
            for (const auto& name : Entries(folder)) EXPECT_TRUE(name == "disc.dat" || name == "copy.dat") << "left: " << name;
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                EXPECT_EQ(ReadFile(to), discs.after);
                break;
            }
        }
    }
}

}  // namespace
