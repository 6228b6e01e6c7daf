// The disc image object: its write-back cache on hard-disc images, byte access
// on floppy images, and its refusal to touch anything outside the image.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/cannot_run.h"

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file whose byte i holds (i * 7 + i / 256) & 255, so every position is recognisable.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 255);
    return v;
}

class HardDiscCache : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir / "disc.dat";
        original = Pattern(8 * 1024);
        WriteFile(path, original);
        disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
        ASSERT_TRUE(disc().IsOpen());
    }
    MyDiscImg& disc() { return *Module1::DiscImg; }

    FakeHost host;
    TempDir dir;
    std::filesystem::path path;
    std::vector<std::uint8_t> original;
};

TEST_F(HardDiscCache, ReadsServeTheFileBytes) {
    for (std::int64_t off : {0, 1, 1023, 1024, 5000, 8191}) EXPECT_EQ(disc().Data(off), original[off]) << off;
}

TEST_F(HardDiscCache, OlderLoadIsEvictedEvenWhenReadLast) {
    // Blocks 0 and 1 loaded, block 0 read again; block 2 must replace block 0.
    disc().SetData(10, 0xAA);    // block 0, dirty
    disc().SetData(1034, 0xBB);  // block 1, dirty
    (void)disc().Data(0);        // a hit changes nothing
    EXPECT_EQ(ReadFile(path)[10], original[10]);
    (void)disc().Data(2048);     // loads block 2 into block 0's slot
    auto onFile = ReadFile(path);
    EXPECT_EQ(onFile[10], 0xAA) << "block 0 was written back when replaced";
    EXPECT_EQ(onFile[1034], original[1034]) << "block 1 stays cached";
    // Exactly the 1024 bytes of block 0 changed on the file, and only byte 10 of them.
    for (std::size_t i = 0; i < onFile.size(); ++i) {
        if (i != 10) {
            EXPECT_EQ(onFile[i], original[i]) << i;
        }
    }
}

TEST_F(HardDiscCache, CleanBlocksAreNotWrittenBack) {
    (void)disc().Data(0);
    (void)disc().Data(1024);
    (void)disc().Data(2048);
    (void)disc().Data(3072);
    std::filesystem::last_write_time(path, std::filesystem::file_time_type{});
    disc().CloseFile();
    EXPECT_EQ(std::filesystem::last_write_time(path), std::filesystem::file_time_type{});
    EXPECT_EQ(ReadFile(path), original);
}

TEST_F(HardDiscCache, CloseWritesBackAndSecondCloseWritesNothing) {
    disc().SetData(4000, 0x5A);
    EXPECT_TRUE(Module1::gDirty);
    disc().CloseFile();
    EXPECT_FALSE(disc().IsOpen());
    EXPECT_EQ(ReadFile(path)[4000], 0x5A);
    EXPECT_EQ(disc().disctype(), MyDiscImg::kDAT);
    disc().CloseFile();
    EXPECT_FALSE(disc().IsOpen());
    EXPECT_FALSE(disc().WriteFailed());
}

TEST_F(HardDiscCache, ReadsPastTheEndAreZeroAndPartialBlocksKeepTheirBytes) {
    std::filesystem::resize_file(path, 8 * 1024 + 100);
    auto file = ReadFile(path);
    disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_EQ(disc().Data(8 * 1024 + 50), file[8 * 1024 + 50]);
    EXPECT_EQ(disc().Data(8 * 1024 + 100), 0);
    EXPECT_EQ(disc().Data(1 << 20), 0);
}

TEST_F(HardDiscCache, OpeningAnotherImageWritesBackTheOldOne) {
    disc().SetData(7, 0x99);
    auto other = dir / "other.dat";
    WriteFile(other, Pattern(2048));
    disc().OpenFile(other, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_EQ(ReadFile(path)[7], 0x99);
    EXPECT_EQ(disc().Data(7), Pattern(2048)[7]);
}

TEST_F(HardDiscCache, ClearSectorGoesStraightToTheFileWithoutMarkingChanged) {
    disc().CloseFile();
    Module1::gDirty = false;
    disc().OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    disc().ClearSector(3);
    EXPECT_FALSE(Module1::gDirty);
    auto file = ReadFile(path);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(file[3 * 256 + i], 0);
    EXPECT_EQ(file[3 * 256 - 1], original[3 * 256 - 1]);
    EXPECT_EQ(file[4 * 256], original[4 * 256]);
}

TEST_F(HardDiscCache, BulkAccessMatchesByteAccess) {
    std::vector<std::uint8_t> got(3000);
    disc().ReadBytes(500, got);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], original[500 + i]) << i;
    std::vector<std::uint8_t> put(2500, 0x42);
    disc().WriteBytes(1500, put);
    disc().CloseFile();
    auto file = ReadFile(path);
    for (std::size_t i = 0; i < file.size(); ++i) {
        ASSERT_EQ(file[i], (i >= 1500 && i < 4000) ? 0x42 : original[i]) << i;
    }
}

TEST_F(HardDiscCache, LargeWritesAroundACachedDirtyBlockKeepEveryByte) {
    disc().SetData(1030, 0x11);   // block 1 cached and dirty
    disc().SetData(6000, 0x22);   // block 5 cached and dirty
    std::vector<std::uint8_t> put(3000, 0x42);
    disc().WriteBytes(500, put);  // blocks 0-3: 0, 2 and 3 go straight to the file
    for (std::int64_t off : {499, 500, 1023, 1024, 1030, 2047, 3499, 3500, 6000}) {
        const int want = off == 6000 ? 0x22 : (off >= 500 && off < 3500) ? 0x42 : original[off];
        EXPECT_EQ(disc().Data(off), want) << off;
    }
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
    EXPECT_EQ(std::filesystem::file_size(path), 2u * 4 * 33 * 256);
}

TEST(HardDiscImage, UnopenableFileReadsZeroAndDropsWrites) {
    FakeHost host;
    TempDir dir;
    auto path = dir / "missing-folder" / "x.dat";
    Module1::DiscImg->OpenFile(path, MyDiscImg::kDAT, 1, 4, 33);
    EXPECT_FALSE(Module1::DiscImg->IsOpen());
    EXPECT_EQ(Module1::DiscImg->Data(0), 0);
    Module1::DiscImg->SetData(0, 1);
    Module1::DiscImg->CloseFile();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(HardDiscImage, FailedWriteBackIsReportedAndKept) {
    // /dev/full accepts the open and refuses every write: the cache must not
    // pretend the block reached the disc.
    if (!std::filesystem::exists("/dev/full")) SECTROVE_CANNOT_RUN("/dev/full is missing");
    FakeHost host;
    Module1::DiscImg->OpenFile("/dev/full", MyDiscImg::kDAT, 1, 4, 33);
    ASSERT_TRUE(Module1::DiscImg->IsOpen());
    Module1::DiscImg->SetData(5, 1);
    (void)Module1::DiscImg->Data(1024);
    (void)Module1::DiscImg->Data(2048);  // evicts dirty block 0: refused
    EXPECT_TRUE(Module1::DiscImg->WriteFailed());
    EXPECT_EQ(Module1::DiscImg->Data(5), 1) << "the refused block's bytes are kept";
    EXPECT_FALSE(Module1::DiscImg->WriteBack());
}

TEST(FloppyImage, EveryWriteMarksTheDiscChangedEvenWithTheSameValue) {
    FakeHost host;
    Module1::gDirty = false;
    const auto before = Module1::DiscImg->Data(100);
    Module1::DiscImg->SetData(100, before);
    EXPECT_TRUE(Module1::gDirty);
}

TEST(FloppyImage, OffsetsOutsideTheImageAreRefused) {
    FakeHost host;
    auto& disc = *Module1::DiscImg;
    Module1::gDirty = false;
    for (std::int64_t off : {std::int64_t(-1), MyDiscImg::kWholeDiscBytes, std::int64_t(1) << 40}) {
        EXPECT_EQ(disc.Data(off), 0) << off;
        disc.SetData(off, 0xFF);
    }
    EXPECT_EQ(disc.DroppedWrites(), 3);
    EXPECT_FALSE(Module1::gDirty) << "a dropped write changes nothing";
    std::vector<std::uint8_t> tail(10, 0xEE);
    disc.WriteBytes(MyDiscImg::kWholeDiscBytes - 4, tail);
    EXPECT_EQ(disc.DroppedWrites(), 9);
    EXPECT_EQ(disc.Data(MyDiscImg::kWholeDiscBytes - 1), 0xEE);
}

}  // namespace
