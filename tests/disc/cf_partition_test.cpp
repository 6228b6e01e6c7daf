// CompactFlash partitions: cards are sparse regular files here. Each ADFS byte
// sits in the low byte of a 16-bit word, partition 1 starts 1 GiB into the card,
// and the odd bytes of a card are never changed by anything but a clear.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "cf/card_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::int64_t kGiB = std::int64_t(1) << 30;
// A byte offset into the card file. In device sectors of 512 bytes it is 2097152, the figure
// behind the sizes in the measuring table below.
constexpr std::int64_t kPartition1 = kGiB;

// A card file read and written with plain POSIX calls: the independent view
// of the device that the tests compare against.
using Card = cardtest::CardFile;

// The generator has a fixed seed, so a failing byte index comes up again on the next run. Tests
// compare the card with these bytes after a change, which shows up bytes that should have stayed
// as they were.
Bytes Random(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// The tests work on the global disc object that Module1::DiscImg points to, so that pointer must
// be set before disc() is called. Cards live in dir, which is declared after host and so is
// removed before host is destroyed.
class CardPartition : public ::testing::Test {
protected:
    MyDiscImg& disc() { return *Module1::DiscImg; }
    void OpenCard(const fs::path& device, std::int64_t partition) {
        disc().OpenFile(device, MyDiscImg::kCF, partition, 0, 0);
    }

    FakeHost host;
    TempDir dir;
};

// --- measuring ----------------------------------------------------------------

TEST_F(CardPartition, SizeOfTheCardAndOfEachPartition) {
    // Both sizes are in device sectors, like numSecs, and may be negative for partition 1.
    struct Case {
        const char* what;
        std::int64_t bytes;
        std::int64_t numSecs, size0, size1;
    };
    // Size of partition 1 is the sector count less 2097152, so a card that ends before 1 GiB gives
    // a negative number: 1 - 2097152 = -2097151. With 64 sectors beyond 1 GiB it is 2097216 -
    // 2097152 = 64. Either partition stops at 2097151, one short of a full GiB, and the count
    // itself stops at 4194304, so 3 GiB measures like 2 GiB. A part sector at the end is not
    // counted: 3 * 512 + 300 bytes give 3.
    const Case cases[] = {
        {"empty", 0, 0, 0, -2097152},
        {"first sector incomplete", 511, 0, 0, -2097152},
        {"one sector", 512, 1, 1, -2097151},
        {"a part sector at the end", 3 * 512 + 300, 3, 3, -2097149},
        {"512 MB", kGiB / 2, 1048576, 1048576, -1048576},
        {"1 GiB", kGiB, 2097152, 2097151, 0},
        {"1 GiB and 64 sectors", kGiB + 64 * 512, 2097216, 2097151, 64},
        {"2 GiB", 2 * kGiB, 4194304, 2097151, 2097151},
        {"3 GiB", 3 * kGiB, 4194304, 2097151, 2097151},
    };
    for (const auto& c : cases) {
        Card card(dir / "card.img", c.bytes);
        // Partition 1 is opened while partition 0 of the same card is still open, so the second
        // open must replace the first one's size.
        for (std::int64_t p : {0, 1}) {
            OpenCard(card.path(), p);
            EXPECT_TRUE(disc().IsOpen()) << c.what;
            EXPECT_EQ(disc().NumSecs(), c.numSecs) << c.what << ", partition " << p;
            EXPECT_EQ(disc().DiscSize(), p == 0 ? c.size0 : c.size1) << c.what << ", partition " << p;
        }
        disc().CloseFile();
        EXPECT_EQ(disc().DiscSize(), 0) << "nothing open";
        EXPECT_EQ(card.Size(), c.bytes) << "measuring writes nothing";
    }
}

TEST_F(CardPartition, EverySmallCardIsMeasuredExactly) {
    // Each count from 1 to 40 is tried, because a search that is off by one for some sizes could
    // still pass the few sizes in the table above.
    for (std::int64_t n = 1; n <= 40; ++n) {
        Card card(dir / "card.img", n * 512);
        OpenCard(card.path(), 0);
        ASSERT_EQ(disc().NumSecs(), n);
    }
}

TEST_F(CardPartition, ADeviceThatCannotBeOpenedHasNoPartition) {
    const auto missing = dir / "no-card";
    OpenCard(missing, 0);
    EXPECT_FALSE(disc().IsOpen());
    EXPECT_EQ(disc().NumSecs(), 0);
    EXPECT_EQ(disc().DiscSize(), 0);
    EXPECT_EQ(disc().Data(0), 0);
    // The change has nowhere to go. Neither it nor the close after it may bring a file into being
    // under the missing name.
    disc().SetData(0, 1);
    disc().CloseFile();
    EXPECT_FALSE(fs::exists(missing)) << "a device is never created";
}

TEST_F(CardPartition, DevicePathAfterTheLastColonThatStartsAPath) {
    Card card(dir / "card.img", 64 * 512);
    struct Case { std::string given; fs::path opened; };
    // In the first case the last colon is followed by a slash, so the path starts there. In
    // "/tmp/odd:name" the last colon is followed by "n", so the colon belongs to the name and the
    // whole string is kept.
    const Case cases[] = {
        {"vol:disk:" + card.path().string(), card.path()},
        {card.path().string(), card.path()},
        {"/tmp/odd:name", "/tmp/odd:name"},
    };
    for (const auto& c : cases) EXPECT_EQ(MyDiscImg::CFDevicePath(c.given), c.opened) << c.given;
    OpenCard("vol:disk:" + card.path().string(), 0);
    EXPECT_TRUE(disc().IsOpen());
    EXPECT_EQ(disc().DiscSize(), 64);
}

// --- the byte mapping -------------------------------------------------------------

TEST_F(CardPartition, AdfsBytesAreTheLowBytesOfTheWords) {
    Card card(dir / "card.img", 64 * 512);
    const Bytes words = Random(64 * 512, 1);
    card.Write(0, words);
    OpenCard(card.path(), 0);
    // The step of 37 shares no factor with 256, so the samples fall on every offset within a
    // sector and not on the same few.
    for (std::int64_t k = 0; k < 64 * 256; k += 37) ASSERT_EQ(disc().Data(k), words[2 * k]) << k;
    struct Span { std::int64_t at, n; };
    // The spans cross block edges from an odd start, cover four whole blocks of 1024, stay inside
    // one block, and run past the end. In the last one 16384 - 16000 = 384 bytes come from the
    // card and the other 616 must read as zero.
    for (const Span s : {Span{0, 64 * 256}, Span{5, 3000}, Span{1024, 4096}, Span{100, 10}, Span{16000, 1000}}) {
        Bytes got(static_cast<std::size_t>(s.n));
        disc().ReadBytes(s.at, got);
        for (std::int64_t i = 0; i < s.n; ++i) {
            const std::int64_t k = s.at + i;
            ASSERT_EQ(got[i], k < 64 * 256 ? words[2 * k] : 0) << s.at << "+" << i;
        }
    }
}

TEST_F(CardPartition, WritingByteOneOfPartitionOneKeepsTheOddBytes) {
    Card card(dir / "card.img", kPartition1 + 64 * 512);
    const Bytes words = Random(4096, 2);
    card.Write(kPartition1, words);
    OpenCard(card.path(), 1);
    disc().SetData(1, 0x5A);
    ASSERT_TRUE(disc().WriteBack()) << "changes reach the card when saved";
    disc().CloseFile();
    EXPECT_FALSE(disc().WriteFailed());
    Bytes expected = words;
    // ADFS byte 1 is the low byte of word 1, so it sits at card byte 2 of the partition; byte 3,
    // the odd half of that word, must stay.
    expected[2] = 0x5A;
    EXPECT_EQ(card.Read(kPartition1, 4096), expected);
    EXPECT_EQ(card.Read(0, 4096), Bytes(4096, 0)) << "partition 0 untouched";
    EXPECT_EQ(card.Size(), kPartition1 + 64 * 512);
}

TEST_F(CardPartition, ClearSectorFiveOfPartitionZero) {
    Card card(dir / "card.img", 64 * 512);
    const Bytes words = Random(8192, 3);
    card.Write(0, words);
    OpenCard(card.path(), 0);
    // Reset first, so that the check after the clear shows whether ClearSector itself marks the
    // disc as changed.
    Module1::gDirty = false;
    disc().ClearSector(5);
    EXPECT_FALSE(Module1::gDirty);
    Bytes expected = words;
    // Sector 5 covers card bytes 5 * 512 = 2560 up to 3072, odd bytes included. The card is read
    // with no WriteBack before it, so the clear must already have reached the file.
    std::fill(expected.begin() + 2560, expected.begin() + 3072, 0);
    EXPECT_EQ(card.Read(0, 8192), expected);
}

TEST_F(CardPartition, WriteCFSectorZeroesWholeDeviceSectorsOfPartitionOne) {
    Card card(dir / "card.img", kPartition1 + 256 * 512);
    const Bytes words = Random(128 * 1024, 4);
    card.Write(kPartition1, words);
    OpenCard(card.path(), 1);
    disc().ClearCFSector();
    disc().WriteCFSector(128, 64);
    Bytes expected = words;
    // The sector number counts from the start of the partition: 128 * 512 = 65536, and 64 sectors
    // more end at 98304.
    std::fill(expected.begin() + 65536, expected.begin() + 98304, 0);
    EXPECT_EQ(card.Read(kPartition1, 128 * 1024), expected);
}

TEST_F(CardPartition, ChangesAcrossManyBlocksKeepEveryOddByte) {
    Card card(dir / "card.img", 64 * 512);
    const Bytes words = Random(64 * 512, 5);
    card.Write(0, words);
    OpenCard(card.path(), 0);
    disc().WriteBytes(1000, Bytes(3000, 0x11));  // blocks 0 to 3: two evicted dirty
    // Byte 9000 lies in block 8 (9000 / 1024), so this load pushes out another changed block
    // before the save.
    disc().SetData(9000, 0x22);
    ASSERT_TRUE(disc().WriteBack()) << "changes reach the card when saved";
    disc().CloseFile();
    const Bytes now = card.Read(0, 64 * 512);
    for (std::size_t i = 0; i < now.size(); ++i) {
        const std::size_t k = i / 2;
        std::uint8_t want = words[i];
        // Even card bytes carry ADFS byte i / 2: card byte 2000 is ADFS byte 1000 and changes,
        // while 2001 keeps its random value.
        if (i % 2 == 0 && k >= 1000 && k < 4000) want = 0x11;
        if (i % 2 == 0 && k == 9000) want = 0x22;
        ASSERT_EQ(now[i], want) << i;
    }
}

TEST_F(CardPartition, TheBlockLoadedFirstIsReplacedFirst) {
    Card card(dir / "card.img", 64 * 512);
    OpenCard(card.path(), 0);
    (void)disc().Data(0);
    (void)disc().Data(1024);
    (void)disc().Data(0);     // a hit: block 0 is still the older load
    // Change the card behind the cache: cached blocks do not see it.
    card.Write(0, Bytes(2 * 2048, 0x77));
    EXPECT_EQ(disc().Data(0), 0);
    (void)disc().Data(2048);  // replaces block 0
    // Block 1 must be asked before block 0, since loading block 0 again replaces block 1. Had the
    // earlier hit made block 0 the newer one, block 2 would have replaced block 1 and this would
    // read 0x77.
    EXPECT_EQ(disc().Data(1024), 0) << "block 1 is still held";
    EXPECT_EQ(disc().Data(0), 0x77) << "block 0 was read again";
}

// --- bounds and the end of the card ---------------------------------------------------

TEST_F(CardPartition, NothingOutsideThePartitionIsReadOrWritten) {
    Card small(dir / "small.img", 64 * 512);
    OpenCard(small.path(), 0);
    disc().SetData(64 * 256, 1);
    // Sector 63 is the last one, so a run of two reaches one sector past the end.
    disc().WriteCFSector(63, 2);
    EXPECT_EQ(disc().Data(64 * 256), 0);
    EXPECT_EQ(disc().DroppedWrites(), 2);
    disc().CloseFile();
    EXPECT_EQ(small.Size(), 64 * 512) << "the card file did not grow";

    // Partition 1 of a 512 MB card does not exist.
    Card half(dir / "half.img", kGiB / 2);
    OpenCard(half.path(), 1);
    // The size is 1048576 - 2097152 = -1048576, so even byte 0 and sector 0 are out of bounds.
    // Such refused changes do not count as a failed write.
    ASSERT_LT(disc().DiscSize(), 0);
    disc().SetData(0, 1);
    disc().ClearSector(0);
    disc().CloseFile();
    EXPECT_EQ(half.Size(), kGiB / 2);
    EXPECT_FALSE(disc().WriteFailed());
}

TEST_F(CardPartition, ACardEndingInsideACacheBlockTakesItsLastSector) {
    // 65 device sectors: the last cache block holds one sector of the card.
    Card card(dir / "card.img", 65 * 512);
    const Bytes words = Random(65 * 512, 6);
    card.Write(0, words);
    OpenCard(card.path(), 0);
    ASSERT_EQ(disc().DiscSize(), 65);
    // ADFS byte 16387 is in block 16, at card byte 2 * 16387 = 64 * 512 + 6. A block spans four
    // device sectors, so writing it back whole would stretch the file to 68 sectors.
    disc().SetData(64 * 256 + 3, 0x99);
    ASSERT_TRUE(disc().WriteBack()) << "changes reach the card when saved";
    disc().CloseFile();
    EXPECT_FALSE(disc().WriteFailed());
    EXPECT_EQ(card.Size(), 65 * 512);
    Bytes expected = words;
    expected[64 * 512 + 6] = 0x99;
    EXPECT_EQ(card.Read(0, 65 * 512), expected);
}

// --- writes past the cache keep it true ------------------------------------------------

TEST_F(CardPartition, ClearsReachSectorsThatTheCacheHolds) {
    Card card(dir / "card.img", 64 * 512);
    const Bytes words = Random(64 * 512, 7);
    card.Write(0, words);
    OpenCard(card.path(), 0);
    // Block 1 holds sectors 4 to 7. Clearing sector 5 must cancel this change but leave the one in
    // sector 4 waiting to be saved.
    disc().SetData(5 * 256 + 1, 0xAB);  // block 1, dirty
    disc().SetData(4 * 256, 0xCD);      // block 1, another sector
    disc().ClearSector(5);
    EXPECT_EQ(disc().Data(5 * 256 + 1), 0);
    (void)disc().Data(12 * 256);        // block 3
    disc().ClearCFSector();
    disc().WriteCFSector(12, 1);
    EXPECT_EQ(disc().Data(12 * 256), 0) << "a clean slot does not go stale";
    ASSERT_TRUE(disc().WriteBack()) << "changes reach the card when saved";
    disc().CloseFile();
    const Bytes now = card.Read(0, 64 * 512);
    // If the slot had kept its old copy of sector 5, the save would have put those bytes back over
    // the cleared ones.
    for (std::size_t i = 5 * 512; i < 6 * 512; ++i) ASSERT_EQ(now[i], 0) << i;
    EXPECT_EQ(now[4 * 512], 0xCD) << "the other changes of the block still reach the card";
    EXPECT_EQ(now[4 * 512 + 1], words[4 * 512 + 1]);
}

// --- bulk reads agree with the cache ------------------------------------------------------

TEST_F(CardPartition, BulkReadsAgreeWithChangesInTheCache) {
    // Against a model of the disc, for a card partition and a hard-disc image,
    // with random writes (dirty slots, evictions) between random reads.
    for (auto type : {MyDiscImg::kCF, MyDiscImg::kDAT}) {
        // The extra 512 bytes make the last cache block of 1024 only half full, so reads and saves
        // at the very end are covered too.
        const std::int64_t discBytes = 300 * 1024 + 512;
        const Bytes initial = Random(static_cast<std::size_t>(2 * discBytes), 8);
        Card card(dir / "img", type == MyDiscImg::kCF ? 2 * discBytes : discBytes);
        card.Write(0, type == MyDiscImg::kCF ? initial : Bytes(initial.begin(), initial.begin() + discBytes));
        Bytes model(static_cast<std::size_t>(discBytes));
        for (std::int64_t k = 0; k < discBytes; ++k)
            model[k] = type == MyDiscImg::kCF ? initial[2 * k] : initial[k];
        disc().OpenFile(card.path(), type, 0, 4, 33);
        std::mt19937 rng(9);
        for (int step = 0; step < 300; ++step) {
            const std::int64_t at = rng() % discBytes;
            if (rng() % 3 == 0) {
                const std::uint8_t v = static_cast<std::uint8_t>(rng());
                disc().SetData(at, v);
                // The model changes at once while the card may not yet, so a later bulk read must
                // take in changes that are still in the cache.
                model[at] = v;
                continue;
            }
            // The length is cut at the end of the disc to keep the comparison inside the model; it
            // may be 0.
            const std::int64_t n = std::min<std::int64_t>(rng() % (3 * 1024 * 64), discBytes - at);
            Bytes got(static_cast<std::size_t>(n));
            disc().ReadBytes(at, got);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + at)) << type << " " << at << "+" << n;
        }
        ASSERT_TRUE(disc().WriteBack()) << "changes reach the card when saved";
        disc().CloseFile();
        const Bytes now = card.Read(0, static_cast<std::size_t>(type == MyDiscImg::kCF ? 2 * discBytes : discBytes));
        for (std::int64_t k = 0; k < discBytes; ++k) {
            if (type == MyDiscImg::kCF) {
                ASSERT_EQ(now[2 * k], model[k]) << k;
                // The model holds just the ADFS bytes, so the odd bytes are checked against the
                // card's first contents.
                ASSERT_EQ(now[2 * k + 1], initial[2 * k + 1]) << k;
            } else {
                ASSERT_EQ(now[k], model[k]) << k;
            }
        }
    }
}

}  // namespace
