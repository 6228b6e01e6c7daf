// Compaction of a hard-disc image, and the save that follows it, killed at
// every moment in turn: the compaction itself writes nothing to the image, and
// its save leaves the disc before the compaction or the disc after it (the
// next open finishing a save whose journal was whole), as the independent
// checker reads it, never a half-moved disc.
#include <gmock/gmock.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "catalogue/compaction.h"
#include "catalogue_fixture.h"
#include "disc/posix_io.h"

namespace {

using namespace cattest;
using testsupport::DirSpec;
using ::testing::IsEmpty;

// What the file holds, as a reader of its catalogue finds it: every object's
// path, place and length, and every file's bytes.
std::vector<std::string> Holding(const std::vector<std::uint8_t>& disc) {
    std::vector<std::string> lines;
    for (const auto& item : testsupport::ListTree(disc)) {
        std::string line = item.path + " " + std::to_string(item.start) + " " + std::to_string(item.length);
        if (!item.isDirectory) {
            const std::size_t at = static_cast<std::size_t>(item.start) * 256;
            for (std::size_t i = 0; i < item.length; ++i) {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%02X", at + i < disc.size() ? disc[at + i] : 0);
                line += hex;
            }
        }
        lines.push_back(line);
    }
    return lines;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    testsupport::WriteImageFile(path, bytes, testsupport::ImageFileKind::Dat);
}

class CompactionCrash : public CatalogueTest {};

TEST_F(CompactionCrash, AKillAtAnyMomentLeavesTheDiscBeforeOrAfter) {
    // A 1 MB hard-disc image with gaps before, between and inside directories,
    // and bytes past its total that belong to no disc.
    ImageBuilder img(4224);
    img.AddDirectory("$", DirSpec{.name = "GAMES", .start = 40});
    img.AddDirectory("$.GAMES", DirSpec{.name = "OLD", .start = 12});
    img.AddFile("$", {.name = "!BOOT", .bytes = Pattern(300, 1), .start = 7});
    img.AddFile("$", {.name = "BIG", .bytes = Pattern(200000, 2), .start = 300});
    img.AddFile("$.GAMES", {.name = "ELITE", .bytes = Pattern(5000, 3), .start = 100});
    img.AddFile("$.GAMES.OLD", {.name = "X", .bytes = Pattern(10, 4), .start = 2000});
    img.AddFile("$.GAMES.OLD", {.name = "EMPTY", .start = 3000});
    img.ResizeBuffer(4224 * 256 + 5000, 0x6B);
    const auto before = img.Bytes();
    ASSERT_THAT(testsupport::CheckCatalogue(before), IsEmpty()) << testsupport::DescribeCatalogue(before);

    // The disc after an uninterrupted compaction.
    const auto path = dir / "crash.dat";
    WriteBytes(path, before);
    Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    Module2::GetFreeSpaceMap();
    ASSERT_TRUE(Module6::Compact());
    EXPECT_EQ(testsupport::ReadHostFile(path), before) << "the compaction is held until the disc is saved";
    // A 1 MB disc compacted holds no more than the disc.
    EXPECT_LE(Module1::DiscImg->HeldBytes(), static_cast<std::int64_t>(before.size()));
    ASSERT_TRUE(Module1::DiscImg->WriteBack());
    Module1::DiscImg->CloseFile();
    const auto after = testsupport::ReadHostFile(path);
    ASSERT_THAT(testsupport::CheckCatalogue(after), IsEmpty()) << testsupport::DescribeCatalogue(after);
    ASSERT_NE(Holding(after), Holding(before));
    EXPECT_EQ(std::vector<std::uint8_t>(after.end() - 5000, after.end()), std::vector<std::uint8_t>(5000, 0x6B));

    int kills = 0;
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 1000) << "the compaction never ended";
        WriteBytes(path, before);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child dies, as by kill -9, just before its nth change to a file.
            int changes = 0;
            posix_io::SetFaultHook([&changes, n](posix_io::Op op, int) {
                if (op == posix_io::Op::kWrite && ++changes == n) ::kill(::getpid(), SIGKILL);
                return false;
            });
            Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
            Module2::GetFreeSpaceMap();
            const bool compacted = Module6::Compact() && Module1::DiscImg->WriteBack();
            Module1::DiscImg->CloseFile();
            ::_exit(compacted ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The next open finishes a save whose journal was whole, or throws away
        // one that was not.
        Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
        const bool finishedByOpen = Module1::DiscImg->RecoveredSave();
        Module1::DiscImg->CloseFile();
        const auto now = testsupport::ReadHostFile(path);
        if (finishedByOpen) {
            EXPECT_EQ(Holding(now), Holding(after)) << "killed before change " << n;
        }
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            EXPECT_NE(e.path().filename().string().front(), '.') << "killed before change " << n << ": left " << e.path();
        EXPECT_THAT(testsupport::CheckCatalogue(now), IsEmpty()) << "killed before change " << n << "\n"
                                                                 << testsupport::DescribeCatalogue(now);
        const auto holding = Holding(now);
        EXPECT_TRUE(holding == Holding(before) || holding == Holding(after)) << "killed before change " << n;
        EXPECT_EQ(now.size(), before.size());
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(holding, Holding(after));
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status));
        ++kills;
    }
    EXPECT_GE(kills, 4);
}

}  // namespace
