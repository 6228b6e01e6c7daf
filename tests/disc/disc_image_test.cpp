// The disc image object: its write-back cache on hard-disc images, byte access
// on floppy images, and its refusal to touch anything outside the image.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc_test_files.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"

namespace {

using disctest::ReadFile;
using disctest::WriteFile;

// A file whose byte i holds (i * 7 + i / 256) & 255, so every position is recognisable.
std::vector<std::uint8_t> PositionBytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // Seven times the index alone would repeat every 256 bytes; adding the sector number sets the
    // sectors apart. Byte 0 holds 0, byte 256 holds 1 and byte 1024 holds 4, so data served from
    // the wrong block shows up.
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 255);
    return v;
}

// Opens a fresh eight-block hard-disc image for each test and keeps a copy of its bytes to compare
// the file against. Unsaved changes are seen by reading the path directly, beside what the image
// object returns.
class HardDiscCache : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir / "disc.dat";
        original = PositionBytes(8 * 1024);
        WriteFile(path, original);
        disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
        ASSERT_TRUE(disc().IsOpen());
    }
    MyDiscImg& disc() { return *Module1::DiscImg; }

    // Declared first, so it is set up before the image is used and destroyed after the temporary
    // folder.
    FakeHost host;
    TempDir dir;
    std::filesystem::path path;
    std::vector<std::uint8_t> original;
};

TEST_F(HardDiscCache, ReadsServeTheFileBytes) {
    for (std::int64_t off : {0, 1, 1023, 1024, 5000, 8191}) EXPECT_EQ(disc().Data(off), original[off]) << off;
}

TEST_F(HardDiscCache, NothingReachesTheFileBeforeSaveHowEverManyBlocksChange) {
    // Changes to blocks 0, 1, 7 and 0 again, with reads of every block between
    // them: whatever the reads displace, the file stays as it was opened.
    disc().SetData(10, 0xAA);
    // Offset 1034 is byte 10 of block 1, the blocks being 1024 bytes long.
    disc().SetData(1034, 0xBB);
    for (std::int64_t off = 0; off < 8 * 1024; off += 1024) (void)disc().Data(off);
    disc().SetData(7 * 1024 + 5, 0xCC);
    for (std::int64_t off = 0; off < 8 * 1024; off += 512) (void)disc().Data(off);
    // Block 0 was changed before, so this adds to a block already held and the count below stays
    // at three.
    disc().SetData(11, 0xDD);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(disc().Data(10), 0xAA);
    EXPECT_EQ(disc().Data(1034), 0xBB);
    EXPECT_EQ(disc().Data(7 * 1024 + 5), 0xCC);
    EXPECT_EQ(disc().HeldBytes(), 3 * 1024) << "three blocks changed";
    // The save writes exactly the changed bytes.
    ASSERT_TRUE(disc().WriteBack());
    auto expected = original;
    expected[10] = 0xAA;
    expected[11] = 0xDD;
    expected[1034] = 0xBB;
    expected[7 * 1024 + 5] = 0xCC;
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(disc().HeldBytes(), 0);
    EXPECT_EQ(disc().Data(1034), 0xBB) << "read back from the file";
}

TEST_F(HardDiscCache, CleanBlocksAreNotWrittenBack) {
    (void)disc().Data(0);
    (void)disc().Data(1024);
    (void)disc().Data(2048);
    (void)disc().Data(3072);
    // A time far from the present: a write during the close would move it, however coarse the file
    // system's clock.
    std::filesystem::last_write_time(path, std::filesystem::file_time_type{});
    disc().CloseFile();
    EXPECT_EQ(std::filesystem::last_write_time(path), std::filesystem::file_time_type{});
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(HardDiscCache, CloseWithoutSaveLeavesTheFileAndSecondCloseWritesNothing) {
    disc().SetData(4000, 0x5A);
    EXPECT_TRUE(Module1::gDirty);
    disc().CloseFile();
    EXPECT_FALSE(disc().IsOpen());
    EXPECT_EQ(ReadFile(path), original) << "the change was never saved";
    // The disc type outlives the close, though the file is no longer open.
    EXPECT_EQ(disc().disctype(), MyDiscImg::kDAT);
    disc().CloseFile();
    EXPECT_FALSE(disc().IsOpen());
    EXPECT_FALSE(disc().WriteFailed());
    // Saved, then closed: the change stays.
    disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    disc().SetData(4000, 0x5A);
    ASSERT_TRUE(disc().WriteBack());
    disc().CloseFile();
    EXPECT_EQ(ReadFile(path)[4000], 0x5A);
}

TEST_F(HardDiscCache, ReadsPastTheEndAreZeroAndPartialBlocksKeepTheirBytes) {
    // Leaves a ninth block with just 100 bytes in the file, so offset 8292 is the first past the
    // end. The image is opened again afterwards to take up the new length.
    std::filesystem::resize_file(path, 8 * 1024 + 100);
    auto file = ReadFile(path);
    disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_EQ(disc().Data(8 * 1024 + 50), file[8 * 1024 + 50]);
    EXPECT_EQ(disc().Data(8 * 1024 + 100), 0);
    EXPECT_EQ(disc().Data(1 << 20), 0);
}

TEST_F(HardDiscCache, OpeningAnotherImageLetsTheUnsavedChangesGo) {
    disc().SetData(7, 0x99);
    auto other = dir / "other.dat";
    WriteFile(other, PositionBytes(2048));
    disc().OpenFile(other, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_EQ(ReadFile(path), original);
    // Offset 7 was changed to &99 in the old image; a block kept across the open would return that
    // instead of the new file's byte.
    EXPECT_EQ(disc().Data(7), PositionBytes(2048)[7]);
    EXPECT_EQ(disc().HeldBytes(), 0);
}

TEST_F(HardDiscCache, ClearSectorGoesStraightToTheFileWithoutMarkingChanged) {
    disc().CloseFile();
    // Cleared between the close and the reopening, so that a mark found below can't be left over
    // from earlier steps.
    Module1::gDirty = false;
    disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    disc().ClearSector(3);
    EXPECT_FALSE(Module1::gDirty);
    auto file = ReadFile(path);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(file[3 * 256 + i], 0);
    // Sector 3 covers bytes 768-1023; its neighbours at 767 and 1024 must survive.
    EXPECT_EQ(file[3 * 256 - 1], original[3 * 256 - 1]);
    EXPECT_EQ(file[4 * 256], original[4 * 256]);
}

TEST_F(HardDiscCache, BulkAccessMatchesByteAccess) {
    std::vector<std::uint8_t> got(3000);
    disc().ReadBytes(500, got);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], original[500 + i]) << i;
    std::vector<std::uint8_t> put(2500, 0x42);
    // Bytes 1500-3999 start inside block 1 and end inside block 3, so both end blocks must keep
    // the bytes around the written part.
    disc().WriteBytes(1500, put);
    EXPECT_EQ(ReadFile(path), original);
    ASSERT_TRUE(disc().WriteBack());
    disc().CloseFile();
    auto file = ReadFile(path);
    for (std::size_t i = 0; i < file.size(); ++i) {
        ASSERT_EQ(file[i], (i >= 1500 && i < 4000) ? 0x42 : original[i]) << i;
    }
}

TEST_F(HardDiscCache, LargeWritesAroundAChangedBlockKeepEveryByte) {
    disc().SetData(1030, 0x11);   // block 1 changed
    disc().SetData(6000, 0x22);   // block 5 changed
    std::vector<std::uint8_t> put(3000, 0x42);
    // The later write wins inside block 1, so the &11 at 1030 becomes &42, while block 5 lies
    // outside the range and keeps its own change.
    disc().WriteBytes(500, put);  // blocks 0-3, over block 1
    for (std::int64_t off : {499, 500, 1023, 1024, 1030, 2047, 3499, 3500, 6000}) {
        const int want = off == 6000 ? 0x22 : (off >= 500 && off < 3500) ? 0x42 : original[off];
        EXPECT_EQ(disc().Data(off), want) << off;
    }
    ASSERT_TRUE(disc().WriteBack());
    disc().CloseFile();
    auto file = ReadFile(path);
    for (std::size_t i = 0; i < file.size(); ++i) {
        const int want = i == 6000 ? 0x22 : (i >= 500 && i < 3500) ? 0x42 : original[i];
        ASSERT_EQ(file[i], want) << i;
    }
}

TEST(HardDiscImage, NewPathIsCreatedAndFormattingSizesIt) {
    FakeHost host;
    TempDir dir;
    auto path = dir / "new.dat";
    Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 2, 4, 33);
    ASSERT_TRUE(Module1::DiscImg->IsOpen());
    Module1::DiscImg->ClearSectors(0, 2 * 4 * 33);
    Module1::DiscImg->CloseFile();
    // 2 tracks of 4 heads and 33 sectors make 264 sectors, or 67584 bytes, all brought about by
    // the clearing.
    EXPECT_EQ(std::filesystem::file_size(path), 2u * 4 * 33 * 256);
}

TEST(HardDiscImage, UnopenableFileReadsZeroAndDropsWrites) {
    FakeHost host;
    TempDir dir;
    auto path = dir / "missing-folder" / "x.dat";
    Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_FALSE(Module1::DiscImg->IsOpen());
    EXPECT_EQ(Module1::DiscImg->Data(0), 0);
    // With no file open there is nowhere for the byte to go, and neither this call nor the close
    // may create the path.
    Module1::DiscImg->SetData(0, 1);
    Module1::DiscImg->CloseFile();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(HardDiscImage, FailedWriteBackIsReportedAndKept) {
    // /dev/full accepts the open and refuses every write: the save must not
    // pretend the block reached the disc.
    if (!std::filesystem::exists("/dev/full")) SECTROVE_CANNOT_RUN("/dev/full is missing");
    FakeHost host;
    Module1::DiscImg->OpenFile("/dev/full", MyDiscImg::kDAT, 1, 4, 33);
    ASSERT_TRUE(Module1::DiscImg->IsOpen());
    // Changes block 0; the reads of blocks 1 and 2 that follow give the cache a reason to displace
    // it.
    Module1::DiscImg->SetData(5, 1);
    (void)Module1::DiscImg->Data(1024);
    (void)Module1::DiscImg->Data(2048);
    EXPECT_FALSE(Module1::DiscImg->WriteFailed()) << "nothing is written before the save";
    EXPECT_FALSE(Module1::DiscImg->WriteBack());
    EXPECT_TRUE(Module1::DiscImg->WriteFailed());
    EXPECT_EQ(Module1::DiscImg->Data(5), 1) << "the refused block's bytes are kept";
}

TEST(FloppyImage, EveryWriteMarksTheDiscChangedEvenWithTheSameValue) {
    FakeHost host;
    Module1::gDirty = false;
    const auto before = Module1::DiscImg->Data(100);
    // The mark follows from the act of writing, not from a comparison of old and new values.
    Module1::DiscImg->SetData(100, before);
    EXPECT_TRUE(Module1::gDirty);
}

TEST(FloppyImage, OffsetsOutsideTheImageAreRefused) {
    FakeHost host;
    auto& disc = *Module1::DiscImg;
    Module1::gDirty = false;
    // One before the start, the first past the end, and 2^40, whose low 32 bits are zero and would
    // reach byte 0 if the offset were cut short.
    for (std::int64_t off : {std::int64_t(-1), MyDiscImg::kWholeDiscBytes, std::int64_t(1) << 40}) {
        EXPECT_EQ(disc.Data(off), 0) << off;
        disc.SetData(off, 0xFF);
    }
    EXPECT_EQ(disc.DroppedWrites(), 3);
    EXPECT_FALSE(Module1::gDirty) << "a dropped write changes nothing";
    std::vector<std::uint8_t> tail(10, 0xEE);
    disc.WriteBytes(MyDiscImg::kWholeDiscBytes - 4, tail);
    // Four of the ten bytes fit before the end and six are dropped, on top of the three from the
    // loop. The part that fits is still written.
    EXPECT_EQ(disc.DroppedWrites(), 9);
    EXPECT_EQ(disc.Data(MyDiscImg::kWholeDiscBytes - 1), 0xEE);
}

}  // namespace
