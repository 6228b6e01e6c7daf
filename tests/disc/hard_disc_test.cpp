// Hard-disc images: opening a .dat in place, and copying the open disc to a
// file with progress, Abort, in-place saves and failures that never harm what
// was there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <list>
#include <optional>
#include <random>

#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/memory_file.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc_test_files.h"
#include "support/fake_host.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"

namespace {

using disctest::ReadFile;
using disctest::WriteFile;

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void Put24(Bytes& b, std::size_t at, std::int64_t v) {
    b[at] = v & 255;
    b[at + 1] = (v >> 8) & 255;
    b[at + 2] = (v >> 16) & 255;
}

// `sectors` random sectors whose map gives the disc `total` sectors and one free
// run of `runLength` sectors from `runStart` (no run when runLength is 0).
Bytes RandomDisc(std::size_t sectors, std::int64_t total, std::int64_t runStart, std::int64_t runLength,
                 unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(sectors * 256);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    std::fill(b.begin(), b.begin() + std::min<std::size_t>(512, b.size()), 0);
    if (b.size() < 512) return b;
    Put24(b, 252, total);
    if (runLength > 0) {
        Put24(b, 0, runStart);
        Put24(b, 256, runLength);
        b[510] = 3;
    }
    return b;
}

// A disc whose one free run is its last `freeAtEnd` sectors.
Bytes RandomDisc(std::size_t sectors, std::int64_t total, std::int64_t freeAtEnd, unsigned seed) {
    return RandomDisc(sectors, total, total - freeAtEnd, freeAtEnd, seed);
}

std::int64_t EntriesIn(const fs::path& dir) {
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator{});
}

ino_t Inode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

class HardDiscFiles : public ::testing::Test {
protected:
    MyDiscImg& disc() { return *Module1::DiscImg; }
    // An image in memory opened as the current disc; its path reads and writes
    // as the file's would.
    fs::path Open(const Bytes& image) {
        memory.emplace_back(image);
        const auto path = memory.back().Path();
        Module2::LoadDisc_DAT(path);
        return path;
    }
    // A .dat of `image` in the test's folder opened as the current disc.
    fs::path OpenOnDisc(const Bytes& image, const std::string& name = "disc.dat") {
        const auto path = dir / name;
        WriteFile(path, image);
        Module2::LoadDisc_DAT(path);
        return path;
    }

    FakeHost host;
    TempDir dir;
    std::list<disc::MemoryFile> memory;
};

// --- opening -----------------------------------------------------------------

TEST_F(HardDiscFiles, GeometryComesFromTheFileLength) {
    struct Case { std::uintmax_t bytes; std::int64_t tracks; };
    const Case cases[] = {
        {0, 1}, {33791, 1}, {33792, 2}, {3 * 33792 + 1, 4}, {10u * 1024 * 1024, 311},
    };
    for (const auto& c : cases) {
        const auto path = dir / "g.dat";
        { std::ofstream touch(path, std::ios::binary | std::ios::trunc); }
        fs::resize_file(path, c.bytes);
        Module1::gsRoot = "Before.adl";
        Module2::LoadDisc_DAT(path);
        EXPECT_EQ(Module1::gTracks, c.tracks) << c.bytes;
        EXPECT_EQ(Module1::gHeads, 4);
        EXPECT_EQ(disc().disctype(), MyDiscImg::kDAT);
        EXPECT_EQ(disc().Tracks(), c.tracks);
        EXPECT_EQ(disc().Heads(), 4);
        EXPECT_EQ(disc().Sectors(), 33);
        EXPECT_TRUE(disc().IsOpen());
        EXPECT_EQ(Module1::gsRoot, "Before.adl") << "the caller names the image";
    }
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.cursorChanges.back(), false);
}

TEST_F(HardDiscFiles, OpensInPlaceWithItsMap) {
    const Bytes image = RandomDisc(700, 700, 100, 1);
    const auto path = Open(image);
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    EXPECT_EQ(Module1::FreeSpaceMap[0], 600);
    EXPECT_EQ(Module1::FreeSpaceLen[0], 100);
    EXPECT_FALSE(Module1::gDirty);
    disc().SetData(5000, 0xA5);
    EXPECT_EQ(ReadFile(path), image) << "held until saved";
    ASSERT_TRUE(disc().WriteBack());
    disc().CloseFile();
    Bytes expected = image;
    expected[5000] = 0xA5;
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(HardDiscFiles, AFileThatCannotBeOpenedIsReported) {
    // A folder cannot be opened for writing, not even by the superuser.
    const auto path = dir / "folder.dat";
    fs::create_directory(path);
    Module2::LoadDisc_DAT(path);
    EXPECT_FALSE(disc().IsOpen());
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Open Disc Image : " + path.string()});
    EXPECT_FALSE(host.waitCursor);
}

// --- copying -----------------------------------------------------------------

TEST_F(HardDiscFiles, CopyShowsProgressEvery256Sectors) {
    const Bytes image = RandomDisc(2560, 2560, 0, 2);
    Open(image);
    Module1::gDirty = true;
    const auto dst = dir / "copy.dat";
    ASSERT_TRUE(Module2::SaveDisc_DAT(dst, false));
    EXPECT_EQ(ReadFile(dst), image);

    std::vector<std::string> labels;
    for (int e = 0; e < 2560; e += 256) labels.push_back("Saving Sectors " + std::to_string(e) + " Of 2560");
    labels.push_back("Saving Sectors 2560 Of 2560");  // the end
    EXPECT_EQ(host.progress.labels, labels);
    ASSERT_EQ(host.progress.values.size(), 11u);
    EXPECT_DOUBLE_EQ(host.progress.values.front(), 0.0);
    EXPECT_NEAR(host.progress.values[9], 2304.0 / 2559.0 * 100.0, 1e-9);
    EXPECT_EQ(host.progress.values.back(), 100.0);
    EXPECT_EQ(host.eventsProcessed, 11);
    EXPECT_EQ(host.progress.shows, 1);
    EXPECT_EQ(host.progress.closes, 1);
    EXPECT_EQ(host.cursorChanges.front(), true);
    EXPECT_FALSE(host.waitCursor);
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_TRUE(disc().IsOpen()) << "the image stays open in place";
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(HardDiscFiles, CopyHoldsTheChangesAndTheImageFileStaysAsOpened) {
    const Bytes image = RandomDisc(640, 640, 40, 3);
    const auto src = Open(image);
    disc().SetData(3 * 256 + 7, 0x11);
    disc().SetData(599 * 256, 0x22);
    const auto dst = dir / "copy.dat";
    ASSERT_TRUE(Module2::SaveDisc_DAT(dst, false));
    Bytes expected = image;
    expected[3 * 256 + 7] = 0x11;
    expected[599 * 256] = 0x22;
    EXPECT_EQ(ReadFile(dst), expected);
    // A copy is no save of the image itself: its file changes only by its own save.
    EXPECT_EQ(ReadFile(src), image);
}

TEST_F(HardDiscFiles, LengthOfTheCopy) {
    struct Case {
        const char* what;
        std::size_t fileBytes;
        std::int64_t total, runStart, runLength;
        bool pad;
        std::size_t copiedBytes;
    };
    const Case cases[] = {
        {"padded: the map's total", 640 * 256, 640, 600, 40, true, 640 * 256},
        {"unpadded: up to the last free run", 640 * 256, 640, 600, 40, false, 600 * 256},
        {"padded: total beyond a short file", 500 * 256, 640, 600, 40, true, 640 * 256},
        {"file beyond the total is kept whole", 700 * 256, 640, 600, 40, false, 700 * 256},
        {"last run short of the end: everything", 640 * 256, 640, 500, 40, false, 640 * 256},
        {"full disc, no free run", 640 * 256, 640, 0, 0, false, 640 * 256},
        {"part sector at the end is kept", 640 * 256 + 100, 640, 0, 0, true, 641 * 256},
    };
    for (const auto& c : cases) {
        Bytes image = RandomDisc((c.fileBytes + 255) / 256, c.total, c.runStart, c.runLength, 4);
        image.resize(c.fileBytes);
        Open(image);
        host.options["OptionsPadDiscImages"] = c.pad;
        const auto dst = dir / "copy.dat";
        ASSERT_TRUE(Module2::SaveDisc_DAT(dst, false)) << c.what;
        const Bytes out = ReadFile(dst);
        ASSERT_EQ(out.size(), c.copiedBytes) << c.what;
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], i < image.size() ? image[i] : 0) << c.what << " at " << i;
        }
    }
}

TEST_F(HardDiscFiles, NoSectorsGiveAnEmptyFileAndOneSectorAFullBar) {
    Open({});
    const auto empty = dir / "empty.dat";
    ASSERT_TRUE(Module2::SaveDisc_DAT(empty, false));
    EXPECT_EQ(fs::file_size(empty), 0u);
    EXPECT_TRUE(host.progress.labels.empty());
    EXPECT_EQ(host.progress.shows, 1);
    EXPECT_EQ(host.progress.closes, 1);

    Open(RandomDisc(1, 1, 0, 5));
    ASSERT_TRUE(Module2::SaveDisc_DAT(dir / "one.dat", false));
    EXPECT_EQ(host.progress.labels.back(), "Saving Sectors 0 Of 1");
    EXPECT_EQ(host.progress.values.back(), 100.0);
}

TEST_F(HardDiscFiles, AFloppyImageIsCopiedFromMemory) {
    const Bytes image = RandomDisc(1280, 1280, 0, 6);
    const auto src = dir / "f.adf";
    WriteFile(src, image);
    Module2::LoadDisc_ADF(src, 80, 1, 16);
    const auto dst = dir / "f.dat";
    ASSERT_TRUE(Module2::SaveDisc_DAT(dst, false));
    EXPECT_EQ(ReadFile(dst), image);
}

// --- Abort ---------------------------------------------------------------------

TEST_F(HardDiscFiles, AbortKeepsWhatWasAtTheDestination) {
    const Bytes image = RandomDisc(2560, 2560, 0, 7);
    Open(image);
    const Bytes old(3000, 0x5C);
    for (int abortAt : {1, 4}) {
        for (bool existed : {false, true}) {
            const auto dst = dir / "target.dat";
            fs::remove(dst);
            if (existed) WriteFile(dst, old);
            const auto entries = EntriesIn(dir.path());
            host.messages.clear();
            host.eventsProcessed = 0;
            host.abortAtEvent = abortAt;
            Module1::gDirty = false;
            EXPECT_FALSE(Module2::SaveDisc_DAT(dst, false));
            EXPECT_EQ(host.eventsProcessed, abortAt) << "the copy stops at the step Abort was pressed";
            EXPECT_EQ(host.messages, std::vector<std::string>{"Save Aborted : " + dst.string()});
            EXPECT_TRUE(Module1::gDirty);
            EXPECT_EQ(fs::exists(dst), existed);
            if (existed) {
                EXPECT_EQ(ReadFile(dst), old);
            }
            EXPECT_EQ(EntriesIn(dir.path()), entries) << "no temporary file left";
            EXPECT_FALSE(host.progress.open);
            EXPECT_FALSE(host.waitCursor);
            EXPECT_TRUE(disc().IsOpen());
        }
    }
}

// --- saving onto the image's own file ------------------------------------------

TEST_F(HardDiscFiles, SavingOntoItsOwnFileWritesTheCacheBack) {
    const Bytes image = RandomDisc(640, 640, 40, 8);
    const auto path = OpenOnDisc(image);
    fs::create_directory(dir / "sub");
    fs::create_hard_link(path, dir / "link.dat");
    const fs::path spellings[] = {path, dir / "sub" / ".." / "disc.dat", dir / "link.dat"};
    Bytes expected = image;
    for (std::size_t k = 0; k < std::size(spellings); ++k) {
        const ino_t inode = Inode(path);
        const auto at = static_cast<std::int64_t>(10 + k * 1500);
        disc().SetData(at, 0xE0 + static_cast<std::uint8_t>(k));
        expected[static_cast<std::size_t>(at)] = 0xE0 + static_cast<std::uint8_t>(k);
        ASSERT_TRUE(Module2::SaveDisc_DAT(spellings[k], false)) << spellings[k];
        EXPECT_EQ(ReadFile(path), expected) << spellings[k];
        EXPECT_EQ(Inode(path), inode) << "the open file itself, not a replacement";
        EXPECT_FALSE(Module1::gDirty);
    }
    EXPECT_EQ(host.progress.shows, 0) << "nothing to copy";
    // Later changes still reach the file in the folder.
    disc().SetData(20, 0x77);
    ASSERT_TRUE(disc().WriteBack());
    disc().CloseFile();
    EXPECT_EQ(ReadFile(path)[20], 0x77);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(HardDiscFiles, SavingOntoItsOwnFilePadsButNeverShortens) {
    const Bytes image = RandomDisc(500, 640, 40, 9);
    const auto path = Open(image);
    host.options["OptionsPadDiscImages"] = true;
    ASSERT_TRUE(Module2::SaveDisc_DAT(path, false));
    Bytes expected = image;
    expected.resize(640 * 256, 0);
    EXPECT_EQ(ReadFile(path), expected);

    host.options["OptionsPadDiscImages"] = false;  // a copy would hold 600 sectors
    ASSERT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(ReadFile(path), expected);
}

// --- failures --------------------------------------------------------------------

// A 16 KB image whose map claims &FFFFFF sectors (4 GB): padding stops at the
// largest hard-disc image the application makes, 64 MB, by Save and by Save As.
TEST_F(HardDiscFiles, PaddingStopsAtTheLargestHardDisc) {
    Bytes image(16384, 0);
    Put24(image, 252, 0xFFFFFF);
    const auto path = Open(image);
    host.options["OptionsPadDiscImages"] = true;
    EXPECT_EQ(Module2::SectorsToSave(true), 270336);
    EXPECT_TRUE(Module2::SaveDisc_DAT(path, false));
    EXPECT_EQ(fs::file_size(path), 270336u * 256);
    // An image larger than that is never cut: its own sectors are all written.
    Bytes large(300000 * 256 / 64, 0);
    Put24(large, 252, 0xFFFFFF);
    const auto big = Open(large);
    ASSERT_EQ(::truncate(big.c_str(), 300000 * 256), 0);
    EXPECT_EQ(Module2::SectorsToSave(true), 300000);
}

TEST_F(HardDiscFiles, AnImageThatDidNotOpenIsNotSavedAsZeros) {
    const auto src = dir / "folder.dat";
    fs::create_directory(src);
    // The loader keeps the current disc; the image object itself still meets
    // such a file when it is opened directly.
    EXPECT_FALSE(Module2::LoadDisc_DAT(src));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Open Disc Image : " + src.string()});
    disc().OpenFile(src, MyDiscImg::kDAT, 1, 4, 33);
    ASSERT_FALSE(disc().IsOpen());
    host.messages.clear();
    const auto dst = dir / "copy.dat";
    EXPECT_FALSE(Module2::SaveDisc_DAT(dst, false));
    EXPECT_FALSE(fs::exists(dst));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Read Disc Image : " + src.string()});
    EXPECT_TRUE(Module1::gDirty);
}

// Every read the open makes of the image, from the nth on, refused as a failing
// disc refuses it: the open either fails and says so, the disc before it still
// shown, or shows the image's map and root as the file holds them; never zeros
// read as a map that loses every free sector.
TEST_F(HardDiscFiles, AnOpenWhoseReadOfItsMapOrRootFailsShowsNoDiscOfZeros) {
    const Bytes before = RandomDisc(300, 300, 20, 7);
    const Bytes image = RandomDisc(800, 800, 500, 120, 8);
    const auto beforePath = dir / "before.dat";
    const auto path = dir / "disc.dat";
    WriteFile(path, image);
    for (int passes = 0;; ++passes) {
        SCOPED_TRACE("reads let through: " + std::to_string(passes));
        OpenOnDisc(before, "before.dat");
        ASSERT_EQ(Module1::FreeSpaceMap[0], 280);
        host.messages.clear();
        bool opened = false;
        int failed = 0;
        {
            testsupport::FailTransfers fail(path, posix_io::Op::kRead, passes);
            opened = Module2::LoadDisc_DAT(path);
            failed = fail.failed;
        }
        if (opened) {
            EXPECT_TRUE(disc().IsFile(path));
            EXPECT_EQ(Module1::FreeSpaceNum, 1);
            EXPECT_EQ(Module1::FreeSpaceMap[0], 500);
            EXPECT_EQ(Module1::FreeSpaceLen[0], 120);
            Bytes head(7 * 256);
            for (std::size_t i = 0; i < head.size(); ++i) head[i] = disc().Data(static_cast<std::int64_t>(i));
            EXPECT_TRUE(std::equal(head.begin(), head.end(), image.begin())) << "the map and the root as the file holds them";
            EXPECT_TRUE(host.messages.empty());
        } else {
            EXPECT_GT(failed, 0);
            EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Read Disc Image : " + path.string()});
            EXPECT_TRUE(disc().IsFile(beforePath)) << "the disc before it is still the one shown";
            EXPECT_EQ(Module1::FreeSpaceMap[0], 280);
        }
        disc().CloseFile();
        if (failed == 0) break;
    }
    EXPECT_EQ(ReadFile(path), image);
}

// A read of the image refused after its open leaves zeros where its bytes
// should be: an edit there (a byte set into the block, or a directory read as
// zeros and written back whole) is never saved over the real bytes, whether
// the save goes through its journal or writes the file whole. Each case also
// runs without the fault, to show the save it takes writes the edit.
TEST_F(HardDiscFiles, ASaveNeverWritesZerosOfARefusedReadOverTheImage) {
    constexpr std::int64_t kBlock = 1024;
    const Bytes image = RandomDisc(64, 64, 60, 4, 9);
    struct Case {
        const char* name;
        bool wholeFile;  // enough changed to save as a new file renamed over the old
        bool directory;  // the zeros pass through a read and a write of the caller
    };
    const Case cases[] = {
        {"a byte set into the block, journal", false, false},
        {"a byte set into the block, whole file", true, false},
        {"a directory read and written back, journal", false, true},
    };
    const std::int64_t at = 5 * kBlock + 10;
    for (const Case& c : cases) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (refused ? ", read refused" : ", read let through"));
            const auto path = OpenOnDisc(image);
            ASSERT_TRUE(disc().IsFile(path));
            const ino_t opened = Inode(path);
            Bytes expected = image;
            {
                std::optional<testsupport::FailTransfers> fail;
                if (refused) fail.emplace(path, posix_io::Op::kRead);
                if (c.directory) {
                    Bytes entries(1280);
                    disc().ReadBytes(5 * kBlock, entries);
                    entries[10] = 0xA5;
                    disc().WriteBytes(5 * kBlock, entries);
                } else {
                    disc().SetData(at, 0xA5);
                }
                if (refused) {
                    ASSERT_GT(fail->failed, 0) << "the fault reached the read";
                }
            }
            expected[static_cast<std::size_t>(at)] = 0xA5;
            if (c.wholeFile) {
                // Blocks 8-15 written whole: held bytes reach half the file.
                Bytes fill(8 * kBlock, 0x3C);
                disc().WriteBytes(8 * kBlock, fill);
                std::copy(fill.begin(), fill.end(), expected.begin() + 8 * kBlock);
            }
            host.messages.clear();
            const bool saved = Module2::SaveDisc_DAT(path, false);
            if (!refused) {
                EXPECT_TRUE(saved);
                EXPECT_EQ(ReadFile(path), expected);
                EXPECT_EQ(Inode(path) != opened, c.wholeFile) << "the save path the case stands for";
                EXPECT_TRUE(host.messages.empty());
            } else {
                EXPECT_FALSE(saved);
                EXPECT_EQ(ReadFile(path), image) << "the image as it was, its real bytes kept";
                EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Save Disc Image : " + path.string()});
                EXPECT_TRUE(Module1::gDirty);
                EXPECT_EQ(disc().Data(at), 0xA5) << "the edit is still held";
            }
            disc().CloseFile();
            EXPECT_EQ(EntriesIn(dir.path()), 1) << "nothing left beside the image";
            EXPECT_EQ(ReadFile(path), refused ? image : expected);
            fs::remove(path);
        }
    }
}

TEST_F(HardDiscFiles, AFailedWriteBackIsReportedAndTheDiscStaysChanged) {
    // /dev/full opens and reads as zeros but refuses every write.
    if (!fs::exists("/dev/full")) SECTROVE_CANNOT_RUN("/dev/full is missing");
    Module2::LoadDisc_DAT("/dev/full");
    ASSERT_TRUE(disc().IsOpen());
    disc().SetData(5, 1);
    host.messages.clear();
    EXPECT_FALSE(Module2::SaveDisc_DAT("/dev/full", false));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Cannot Save Disc Image : /dev/full"});
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_FALSE(host.waitCursor);
    EXPECT_EQ(disc().Data(5), 1) << "the change is still held";
    // A copy elsewhere needs nothing written to the image: it holds the change
    // (and a map total, held too, that gives the copy 16 sectors).
    disc().SetData(252, 16);
    host.options["OptionsPadDiscImages"] = true;
    const auto copy = dir / "copy.dat";
    EXPECT_TRUE(Module2::SaveDisc_DAT(copy, false));
    EXPECT_EQ(ReadFile(copy).at(5), 1);
}

TEST_F(HardDiscFiles, ADestinationThatCannotBeWrittenKeepsItsOldFile) {
    const Bytes image = RandomDisc(2560, 2560, 0, 10);
    Open(image);
    const auto missing = dir / "gone" / "x.dat";
    EXPECT_FALSE(Module2::SaveDisc_DAT(missing, false));
    EXPECT_EQ(host.messages.back(), "Cannot Save Disc Image : " + missing.string());
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_FALSE(host.progress.open);

    // The destination's file system fills up part-way through the copy.
    const auto dst = dir / "full.dat";
    const Bytes old(1000, 0x42);
    WriteFile(dst, old);
    const auto entries = EntriesIn(dir.path());
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 300 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    Module1::gDirty = false;
    const bool saved_ok = Module2::SaveDisc_DAT(dst, false);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(host.messages.back(), "Cannot Save Disc Image : " + dst.string());
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(ReadFile(dst), old);
    EXPECT_EQ(EntriesIn(dir.path()), entries) << "no temporary file left";
}

// --- whole card partitions ---------------------------------------------------------

TEST_F(HardDiscFiles, WholeCopyOfACardPartitionIgnoresPadding) {
    // Partition 1 of a sparse card 64 device sectors past its 1 GiB mark.
    const auto card = dir / "card.img";
    const std::int64_t partition1 = std::int64_t(1) << 30;
    Bytes words(64 * 512);
    std::mt19937 rng(11);
    for (auto& x : words) x = static_cast<std::uint8_t>(rng());
    { std::ofstream touch(card, std::ios::binary); }
    fs::resize_file(card, static_cast<std::uintmax_t>(partition1 + 64 * 512));
    {
        std::fstream f(card, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(partition1);
        f.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size()));
    }
    disc().OpenFile(card, MyDiscImg::kCF, 1, 0, 0);
    ASSERT_EQ(disc().DiscSize(), 64);
    host.options["OptionsPadDiscImages"] = false;
    const auto dst = dir / "backup.dat";
    ASSERT_TRUE(Module2::SaveDisc_DAT(dst, true));
    const Bytes out = ReadFile(dst);
    ASSERT_EQ(out.size(), 64u * 256);
    for (std::size_t k = 0; k < out.size(); ++k) ASSERT_EQ(out[k], words[2 * k]) << k;
}

// --- untrusted images ------------------------------------------------------------

TEST_F(HardDiscFiles, RandomImagesAreCopiedWithoutLosingTheirBytes) {
    std::mt19937 rng(12);
    for (int round = 0; round < 200; ++round) {
        // Files too short to hold a total, and files of random sectors.
        Bytes image(round % 5 == 0 ? rng() % 252 : 512 + rng() % (40 * 256));
        for (auto& x : image) x = static_cast<std::uint8_t>(rng());
        if (image.size() >= 512) {
            // Random runs and totals near the file's end (a random 24-bit total
            // would only make the padded copy long).
            Put24(image, 252, rng() % 48);
            Put24(image, 0, rng() % 48);
            Put24(image, 256, rng() % 48);
            image[510] = static_cast<std::uint8_t>(3 * (rng() % 3));
        }
        Open(image);
        const bool pad = rng() % 2;
        host.options["OptionsPadDiscImages"] = pad;
        const auto dst = dir / "copy.dat";
        ASSERT_TRUE(Module2::SaveDisc_DAT(dst, false)) << round;
        const Bytes out = ReadFile(dst);
        if (pad) {
            ASSERT_GE(out.size(), image.size()) << round;
        }
        const std::size_t common = std::min(out.size(), image.size());
        ASSERT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(common), image.begin())) << round;
        ASSERT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(common), out.end(), [](auto b) { return b == 0; }));
    }
}

}  // namespace
