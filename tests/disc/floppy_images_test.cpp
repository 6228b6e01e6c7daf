// Floppy image files: byte-identical round trips, the .adl track order, padded
// and unpadded lengths, untidy discs, and saves that never harm the old file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc_test_files.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using disctest::ReadFile;
using disctest::WriteFile;

using Bytes = std::vector<std::uint8_t>;

// Random sectors with a map whose total is `total` and whose one free run covers
// the last `freeAtEnd` sectors.
Bytes RandomFloppyDisc(std::size_t sectors, std::int64_t total, std::int64_t freeAtEnd, unsigned seed) {
    // The filler must come first, because the map fields are written over it. Needs at least two
    // sectors, since the map reaches byte 510. `sectors` and `total` are independent, so a test
    // can build an image whose map disagrees with its length.
    std::mt19937 rng(seed);
    Bytes b(sectors * 256);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    // Three bytes, low byte first: 1280 (0x500) is stored as 00 05 00.
    auto put24 = [&](std::size_t at, std::int64_t v) {
        b[at] = v & 255;
        b[at + 1] = (v >> 8) & 255;
        b[at + 2] = (v >> 16) & 255;
    };
    // The run's start goes at 0, its length at 256 and the disc's total at 252; 510 holds the size
    // of the run list in bytes, 3 for one entry. With `freeAtEnd` 0 the run starts at `total` and
    // is empty.
    put24(0, total - freeAtEnd);
    put24(256, freeAtEnd);
    put24(252, total);
    b[510] = 3;
    return b;
}

// The logical sector held at file sector i of an interleaved .adl file: an
// independent statement of the side-alternating track order.
std::size_t InterleavedLogicalSector(std::size_t i) {
    // File sector 37 is file track 2, sector 5: side 0, track 1, so logical sector 21. File sector
    // 16 is file track 1: side 1, track 0, so logical sector 1280.
    const std::size_t fileTrack = i / 16, inTrack = i % 16;
    const std::size_t side = fileTrack % 2, track = fileTrack / 2;
    return (side * 80 + track) * 16 + inTrack;
}

// Each test gets its own host and folder, so options set and files written in one do not reach the
// next.
class FloppyFiles : public ::testing::Test {
protected:
    FakeHost host;
    TempDir dir;
};

TEST_F(FloppyFiles, AdfOf40And80TracksRoundTripByteIdentical) {
    for (std::int64_t sectors : {640, 1280}) {
        auto src = dir / "in.adf";
        auto dst = dir / "out.adf";
        // A map without free sectors leaves an unpadded save nothing to trim, and random bytes
        // make a misplaced sector show.
        const Bytes image = RandomFloppyDisc(static_cast<std::size_t>(sectors), sectors, 0, 7);
        WriteFile(src, image);
        Module2::LoadDisc_ADF(src, sectors == 640 ? 40 : 80, 1, 16);
        EXPECT_FALSE(Module1::gDirty);
        EXPECT_EQ(Module1::gsRoot, "in.adf");
        EXPECT_EQ(Module1::gsFile, src);
        ASSERT_TRUE(Module2::SaveDisc_ADF(dst));
        EXPECT_EQ(ReadFile(dst), image) << sectors;
    }
}

TEST_F(FloppyFiles, AdlTrackOrderFollowsTheInterleaveOption) {
    const Bytes image = RandomFloppyDisc(2560, 2560, 0, 11);
    auto src = dir / "in.adl";
    WriteFile(src, image);
    for (bool interleaved : {true, false}) {
        // Set before the load and left alone until the save, so both work under the same track
        // order.
        host.options["OptionsInterleavedDisc"] = interleaved;
        Module2::LoadDisc_ADL(src, 80, 2, 16);
        Bytes disc(image.size());
        Module1::DiscImg->ReadBytes(0, disc);
        // The round trip below would also pass if load and save shared one wrong order, so the
        // sectors in memory are checked against the file first.
        for (std::size_t i = 0; i < 2560; ++i) {
            const std::size_t logical = interleaved ? InterleavedLogicalSector(i) : i;
            ASSERT_TRUE(std::equal(image.begin() + i * 256, image.begin() + i * 256 + 256, disc.begin() + logical * 256))
                << "file sector " << i << (interleaved ? " interleaved" : " in order");
        }
        auto dst = dir / "out.adl";
        ASSERT_TRUE(Module2::SaveDisc_ADL(dst));
        EXPECT_EQ(ReadFile(dst), image);
    }
    // Bytes 4096-8191 of the file: side 1 track 0 when interleaved.
    host.options["OptionsInterleavedDisc"] = true;
    Module2::LoadDisc_ADL(src, 80, 2, 16);
    // Side 1 starts after 80 tracks of 16 sectors: 80 * 16 * 256 = 327680.
    EXPECT_EQ(Module1::DiscImg->Data(327680), image[4096]);
}

TEST_F(FloppyFiles, PaddingDecidesTheLengthOfAnAdf) {
    ASSERT_TRUE(Module3::NewDisc("", 80, 1, 16, MyDiscImg::kADF));
    auto dst = dir / "blank.adf";
    host.options["OptionsPadDiscImages"] = false;
    ASSERT_TRUE(Module2::SaveDisc_ADF(dst));
    // A blank disc uses sectors 0 to 6 and the rest is one free run to the end, so 7 * 256 = 1792
    // bytes are kept.
    EXPECT_EQ(std::filesystem::file_size(dst), 1792u);
    host.options["OptionsPadDiscImages"] = true;
    ASSERT_TRUE(Module2::SaveDisc_ADF(dst));
    EXPECT_EQ(std::filesystem::file_size(dst), 327680u);

    // Reading the short file fills sectors 0-6 only; its map still names 1280 sectors.
    host.options["OptionsPadDiscImages"] = false;
    // The target still holds the padded 327680 bytes, so this save must also shorten an existing
    // file.
    ASSERT_TRUE(Module2::SaveDisc_ADF(dst));
    Module2::LoadDisc_ADF(dst, 80, 1, 16);
    EXPECT_EQ(Module2::Read24(252), 1280);
    EXPECT_EQ(Module1::FreeSpaceMap[0], 7);
}

TEST_F(FloppyFiles, UnpaddedSaveNeverDropsUsedSectors) {
    // The last free run stops short of the end: sectors after it hold data.
    ASSERT_TRUE(Module3::NewDisc("", 80, 1, 16, MyDiscImg::kADF));
    // The run's length was 1280 - 7 = 1273, stored as F9 04 00. Setting the low byte to 100 and
    // the middle one to 0 makes it 100.
    Module1::DiscImg->SetData(256, 100);  // run 0: sectors 7..106 only
    Module1::DiscImg->SetData(257, 0);
    // Data in the very last sector, which a save cut at the start of the free run would lose.
    Module1::DiscImg->SetData(1279 * 256, 0x77);
    Module2::GetFreeSpaceMap();
    host.options["OptionsPadDiscImages"] = false;
    auto dst = dir / "x.adf";
    ASSERT_TRUE(Module2::SaveDisc_ADF(dst));
    EXPECT_EQ(std::filesystem::file_size(dst), 327680u);
    // A full disc: no free run at all.
    Module1::DiscImg->SetData(510, 0);
    // The run's old start and length are still in the map; only the list size at 510 says that
    // there is no run.
    Module2::GetFreeSpaceMap();
    ASSERT_TRUE(Module2::SaveDisc_ADF(dst));
    EXPECT_EQ(std::filesystem::file_size(dst), 327680u);
}

TEST_F(FloppyFiles, AdlSaveIgnoresPadding) {
    ASSERT_TRUE(Module3::NewDisc("", 80, 2, 16, MyDiscImg::kADL));
    host.options["OptionsPadDiscImages"] = false;
    auto dst = dir / "x.adl";
    ASSERT_TRUE(Module2::SaveDisc_ADL(dst));
    // 2 sides * 80 tracks * 16 sectors * 256 bytes, although nearly all of the blank disc is free.
    EXPECT_EQ(std::filesystem::file_size(dst), 655360u);
    EXPECT_FALSE(Module1::gDirty);
}

TEST_F(FloppyFiles, UntidyDiscsKeepEveryByteOfTheirImage) {
    struct Case { const char* what; std::size_t fileSectors; std::int64_t total; };
    const std::vector<Case> cases = {
        {"total smaller than the image (another filing system after it)", 1280, 900},
        {"total larger than the image file", 640, 1280},
        {"map total of zero", 1280, 0},
    };
    for (const auto& c : cases) {
        const Bytes image = RandomFloppyDisc(c.fileSectors, c.total, 0, 3);
        auto src = dir / "u.adf";
        WriteFile(src, image);
        Module2::LoadDisc_ADF(src, 80, 1, 16);
        for (bool pad : {true, false}) {
            host.options["OptionsPadDiscImages"] = pad;
            auto dst = dir / "u-out.adf";
            ASSERT_TRUE(Module2::SaveDisc_ADF(dst)) << c.what;
            const Bytes out = ReadFile(dst);
            // The output may be longer than the input, as when a 640-sector file is loaded as 80
            // tracks, so only the image's own length is compared.
            ASSERT_GE(out.size(), image.size()) << c.what;
            EXPECT_TRUE(std::equal(image.begin(), image.end(), out.begin())) << c.what;
        }
    }
}

TEST_F(FloppyFiles, ShortFilesReadAsZerosAndLoseTheirPartialSector) {
    Bytes image = RandomFloppyDisc(10, 1280, 1270, 5);
    image.resize(10 * 256 + 100);
    auto src = dir / "short.adf";
    WriteFile(src, image);
    // Leave bytes of an earlier disc behind in memory first.
    Module2::LoadDisc_ADF(dir / "nonexistent.adf", 80, 1, 16);
    // Sector 11 lies wholly beyond the file's end, so only clearing by the next load can remove
    // this byte.
    Module1::DiscImg->SetData(11 * 256, 0x55);
    Module2::LoadDisc_ADF(src, 80, 1, 16);
    EXPECT_EQ(Module1::DiscImg->Data(9 * 256 + 5), image[9 * 256 + 5]);
    EXPECT_EQ(Module1::DiscImg->Data(10 * 256 + 5), 0);
    EXPECT_EQ(Module1::DiscImg->Data(11 * 256), 0) << "nothing of the previous image shows through";
}

TEST_F(FloppyFiles, MissingFileGivesAZeroDiscAndKeepsTheNames) {
    Module1::gsRoot = "Previous.adf";
    Module1::gsFile = "/somewhere/Previous.adf";
    // Set beforehand so that the check below sees the load clear it, even though no file was read.
    Module1::gDirty = true;
    Module2::LoadDisc_ADF(dir / "missing.adf", 40, 1, 16);
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(Module1::gsRoot, "Previous.adf");
    EXPECT_EQ(Module1::gsFile, "/somewhere/Previous.adf");
    EXPECT_EQ(Module1::DiscImg->Data(0), 0);
}

TEST_F(FloppyFiles, AFailedSaveLeavesWhatWasThereAndTheDiscChanged) {
    // The destination is a folder holding a file: the rename over it fails, and
    // neither the folder nor its file may suffer.
    ASSERT_TRUE(Module3::NewDisc("", 80, 1, 16, MyDiscImg::kADF));
    auto dst = dir / "keep.adf";
    std::filesystem::create_directories(dst);
    // A file cannot be renamed over a folder, and the content shows whether the folder was emptied
    // to make way.
    WriteFile(dst / "inside", Bytes(1000, 0x33));
    EXPECT_FALSE(Module2::SaveDisc_ADF(dst));
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_EQ(ReadFile(dst / "inside"), Bytes(1000, 0x33));
    // The one entry is the folder `keep.adf` itself; a leftover beside it would make two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
}

TEST_F(FloppyFiles, SaveToAFullDeviceFailsWithoutHarm) {
    // /dev/full's folder cannot take a temporary file; a destination in a folder
    // that vanished fails the same way.
    ASSERT_TRUE(Module3::NewDisc("", 80, 1, 16, MyDiscImg::kADF));
    // The folder `gone` is never created, so no file can be made in it.
    EXPECT_FALSE(Module2::SaveDisc_ADF(dir / "gone" / "x.adf"));
    EXPECT_TRUE(Module1::gDirty);
}

TEST_F(FloppyFiles, OversizedFilesAreCutAtTheImageBlock) {
    // 440 sectors more than the 2560 that two sides of 80 tracks hold.
    const Bytes big = RandomFloppyDisc(3000, 2560, 0, 9);
    auto src = dir / "big.adl";
    WriteFile(src, big);
    // In plain order a file sector and its logical sector have the same number, so one offset
    // serves both sides of the check.
    host.options["OptionsInterleavedDisc"] = false;
    Module2::LoadDisc_ADL(src, 80, 2, 16);
    EXPECT_EQ(Module1::DiscImg->Data(2559 * 256), big[2559 * 256]);
    EXPECT_EQ(Module1::DiscImg->DroppedWrites(), 0);
}

}  // namespace

namespace {

TEST(FloppyBareName, ABareNameNeverReadsTheWorkingDirectory) {
    FakeHost host;
    TempDir dir;
    const auto cwd = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the temporary folder goes away.
    std::filesystem::current_path(dir.path());
    {
        // The inner block closes the stream, so the whole file is on disc before the load.
        std::ofstream out("NewDisc.adl", std::ios::binary);
        // A full-size image of 'x', so byte 0 would be non-zero if the load picked this file up.
        out << std::string(655360, 'x');
    }
    Module1::gsRoot = "NewDisc.adl";
    Module2::LoadDisc_ADL("NewDisc.adl", 80, 2, 16);
    const auto first = Module1::DiscImg->Data(0);
    const bool keptNoFile = Module1::gsFile.empty();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(keptNoFile);
}

}  // namespace
