// Finding card partitions, naming them, and opening one as the current disc.
#include <gtest/gtest.h>

#include "cf/card_partition.h"
#include "cf/card_files.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

namespace {

using namespace cardtest;

// Keeps only the row texts, in the order given, so that one comparison checks the wording, number
// and order of the rows together.
std::vector<std::string> Texts(const std::vector<cf::CardRow>& rows) {
    std::vector<std::string> t;
    for (const auto& r : rows) t.push_back(r.text);
    return t;
}

// GoogleTest builds a new fixture for each test, so no card file made in one test's folder is met
// by another.
class CardScan : public ::testing::Test {
protected:
    FakeHost host;
    TempDir dir;
};

// A card longer than 1 GiB has a second partition, which starts at that point. The 1 GiB card ends
// exactly there, so it gives a row for partition 0 alone, and the missing path gives none.
TEST_F(CardScan, RowsInDeviceOrderWithPartitionZeroFirst) {
    // 512 MB with ADFS in partition 0; 2 GiB with ADFS in partition 0 only;
    // 3 GiB with ADFS in both; 1 GiB with none; a path that does not exist.
    CardFile small(dir / "a", 512 * kMiB), two(dir / "b", 2 * kGiB), three(dir / "c", 3 * kGiB),
        plain(dir / "d", kGiB);
    small.MarkADFS(0);
    two.MarkADFS(0);
    three.MarkADFS(0);
    three.MarkADFS(1);
    const auto p = [&](const char* n) { return (dir / n).string(); };
    Candidates cards({small.path(), two.path(), three.path(), plain.path(), dir / "missing"});

    EXPECT_EQ(Texts(cf::ScanCards(false)), (std::vector<std::string>{
                                              p("a") + ": - Partition 0",
                                              p("b") + ": - Partition 0",
                                              p("c") + ": - Partition 0",
                                              p("c") + ": - Partition 1",
                                          }));
    // With true, partitions lacking the ADFS marker are listed too, worded "Non ADFS", each in its
    // card's place rather than after the ADFS ones.
    const auto all = cf::ScanCards(true);
    EXPECT_EQ(Texts(all), (std::vector<std::string>{
                              p("a") + ": - Partition 0",
                              p("b") + ": - Partition 0",
                              p("b") + ": - Non ADFS Partition 1",
                              p("c") + ": - Partition 0",
                              p("c") + ": - Partition 1",
                              p("d") + ": - Non ADFS Partition 0",
                          }));
    // The spec has the same form for ADFS and other partitions: device path, comma, partition
    // number. It is what LoadDisc_CF takes, while the text is only for display.
    EXPECT_EQ(all[2].spec, p("b") + ",1");
    EXPECT_EQ(all[0].spec, p("a") + ",0");
    // The scan leaves no image open.
    EXPECT_FALSE(Module1::DiscImg->IsOpen());
}

TEST_F(CardScan, AScanLeavesTheCurrentDiscOpenAndAsItWas) {
    CardFile one(dir / "a", 512 * kMiB), two(dir / "b", 3 * kGiB);
    one.MarkADFS(0);
    two.MarkADFS(0);
    two.MarkADFS(1);
    Candidates cards({one.path(), two.path()});
    // A floppy with a change of its own: not written, not replaced.
    const fs::path floppy = dir / "disc.adl";
    Module1::DiscImg->OpenFile(floppy, MyDiscImg::kADL, 80, 2, 16);
    Module1::DiscImg->SetData(600, 0x42);
    // One row from the first card and two from the second, which has the marker in both
    // partitions.
    EXPECT_EQ(cf::ScanCards(false).size(), 3u);
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
    EXPECT_EQ(Module1::DiscImg->Data(600), 0x42);
    EXPECT_FALSE(fs::exists(floppy));

    // A card in use stays open; it is listed by the partition it has open.
    ASSERT_TRUE(Module2::LoadDisc_CF(two.Spec(1)));
    // The second card now gives one row instead of two: partition 0 still has its marker, but only
    // the open partition is listed.
    EXPECT_EQ(Texts(cf::ScanCards(false)), (std::vector<std::string>{one.path().string() + ": - Partition 0",
                                                                      two.path().string() + ": - Partition 1"}));
    EXPECT_TRUE(Module1::DiscImg->IsOpen());
    EXPECT_EQ(Module1::DiscImg->DiscFN(), two.path());
    // For an open card Tracks() gives the partition number, here the 1 of the spec.
    EXPECT_EQ(Module1::DiscImg->Tracks(), 1);
    Module1::DiscImg->CloseFile();
}

// The scan is asked for partitions of every kind, so an empty result means the paths themselves
// gave nothing, not that rows were filtered out.
TEST_F(CardScan, NoCardGivesNoRow) {
    Candidates none({dir / "missing0", dir / "missing1"});
    EXPECT_TRUE(cf::ScanCards(true).empty());
}

TEST_F(CardScan, TheMarkerMustBeWholeAndInTheLowBytes) {
    CardFile high(dir / "high", 4 * kMiB), part(dir / "part", 4 * kMiB);
    // "Hugo" in the odd (high) bytes of the words is not ADFS; nor is "Hug".
    high.Write(1027, Bytes{'H', 0, 'u', 0, 'g', 0, 'o'});
    part.WriteDisc(0, 513, Bytes{'H', 'u', 'g', 'x'});
    Candidates cards({high.path(), part.path()});
    EXPECT_TRUE(cf::ScanCards(false).empty());
    // Both cards are still found, as partitions without ADFS, so the empty list above came from
    // the marker test.
    EXPECT_EQ(cf::ScanCards(true).size(), 2u);
}

// A device path may hold commas itself: "/tmp/a,b/card,1" gives device "/tmp/a,b/card" and
// partition 1. The device must not be empty and the partition must be exactly 0 or 1, so "10" is
// refused rather than read as its first digit.
TEST_F(CardScan, SpecsAreTakenApartAtTheLastComma) {
    struct Case {
        const char* spec;
        bool ok;
        const char* device;
        int partition;
    };
    const Case cases[] = {
        {"/dev/sdb,0", true, "/dev/sdb", 0},
        {"/dev/sdb,1", true, "/dev/sdb", 1},
        {"/tmp/a,b/card,1", true, "/tmp/a,b/card", 1},
        {"/dev/sdb,2", false, "", 0},
        {"/dev/sdb,10", false, "", 0},
        {",", false, "", 0},
        {",0", false, "", 0},
        {"", false, "", 0},
        {"/dev/sdb: - Partition 0", false, "", 0},
        {"/dev/sdb,", false, "", 0},
    };
    for (const Case& c : cases) {
        const auto parsed = cf::ParseSpec(c.spec);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.spec;
        // Checking both keeps a wrongly accepted spec from being compared with the placeholder
        // device and partition of a refused case.
        if (parsed && c.ok) {
            EXPECT_EQ(parsed->device, c.device) << c.spec;
            EXPECT_EQ(parsed->partition, c.partition) << c.spec;
        }
    }
}

// Only what follows the last slash is kept, the partition suffix included; a name with no slash
// comes back unchanged.
TEST_F(CardScan, BackupNamesLeaveTheDeviceFolderOut) {
    EXPECT_EQ(cf::BackupNameOf("/dev/sdb,0"), "sdb,0");
    EXPECT_EQ(cf::BackupNameOf("/dev/mmcblk0,1"), "mmcblk0,1");
    EXPECT_EQ(cf::BackupNameOf("NewDisc.adl"), "NewDisc.adl");
}

TEST_F(CardScan, LoadingAPartitionMakesItTheCurrentDiscAndReadsItsMap) {
    CardFile card(dir / "card", 2 * kGiB + 8 * kMiB);
    // Partition 1: a map of two runs (sectors 7-9 and 20-29) in the low bytes.
    Bytes map(512, 0);
    // Run starts are three-byte numbers, low byte first, from byte 0, and their lengths lie 256
    // bytes further on. Byte 510 is the offset past the last entry: two runs of three bytes make
    // 6.
    map[0] = 7, map[3] = 20, map[256] = 3, map[259] = 10, map[510] = 6;
    card.WriteDisc(1, 0, map);
    // A value no load would set, so that finding it afterwards shows the load left gsRoot alone.
    Module1::gsRoot = "kept";
    Module1::gDirty = false;
    ASSERT_TRUE(Module2::LoadDisc_CF(card.Spec(1)));
    EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kCF);
    // The card has 1 GiB and 8 MiB from the start of partition 1, or 2113536 sectors of 512 bytes,
    // but the size stops at 2097151, one less than 1 GiB holds.
    EXPECT_EQ(Module1::DiscImg->DiscSize(), 2097151);
    EXPECT_EQ(Module1::FreeSpaceNum, 2);
    // The arrays count from 0, so index 1 is the second run, sectors 20 to 29.
    EXPECT_EQ(Module1::FreeSpaceMap[1], 20);
    EXPECT_EQ(Module1::FreeSpaceLen[1], 10);
    EXPECT_EQ(Module1::gsRoot, "kept");
    EXPECT_FALSE(Module1::gDirty);
}

TEST_F(CardScan, ASpecNamingNoPartitionLeavesTheCurrentDiscAlone) {
    // A floppy image with a file of its own would be written back if closed.
    const fs::path floppy = dir / "disc.adl";
    Module1::DiscImg->OpenFile(floppy, MyDiscImg::kADL, 80, 2, 16);
    Module1::DiscImg->SetData(600, 0x42);
    // The spec is refused before the current disc is closed, so the unsaved byte must survive each
    // round. The loop variable is a std::string so that it can be joined to the message text.
    for (const std::string spec : {"", ",", "/dev/sdb,7", "/dev/sdb"}) {
        EXPECT_EQ(Module2::LoadDisc_CF(spec).message(), "Cannot Open CF Card : " + spec);
        EXPECT_EQ(Module1::DiscImg->disctype(), MyDiscImg::kADL);
        EXPECT_EQ(Module1::DiscImg->Data(600), 0x42);
    }
    EXPECT_FALSE(fs::exists(floppy));
}

TEST_F(CardScan, APartitionThatCannotBeOpenedIsRefusedByItsSpec) {
    CardFile small(dir / "small", 512 * kMiB);
    // These specs are well formed and fail only at the device: a card too short for partition 1, a
    // path that does not exist, and a folder.
    for (const std::string& spec : {small.Spec(1), (dir / "gone").string() + ",0", dir.path().string() + ",0"}) {
        const Outcome o = Module2::LoadDisc_CF(spec);
        EXPECT_FALSE(o) << spec;
        EXPECT_EQ(o.message(), "Cannot Open CF Card : " + spec);
        EXPECT_FALSE(Module1::DiscImg->IsOpen());
    }
}

}  // namespace
