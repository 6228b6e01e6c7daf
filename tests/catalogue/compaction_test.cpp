// Module6::Compact: objects move down in disc order, entries and parent fields
// follow, the map becomes one run; a damaged catalogue is refused untouched; and
// tracked sectors follow their objects.
#include <gmock/gmock.h>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue_fixture.h"
#include "disc/disc_text.h"

namespace {

using namespace cattest;
using testsupport::DirSpec;
using testsupport::FileSpec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks compaction by building images with objects at chosen sectors, compacting the open disc
// and reading the result back through the independent tree walk. The expected sectors follow from
// one rule: objects are packed in ascending disc order from sector 7, just after the root, a
// directory taking five sectors and a file its length rounded up to 256 bytes. Entries, parent
// fields, the free space map and tracked sectors must then agree with the new places. The refusal
// tests damage the image before it is loaded and expect one message and an unchanged disc.
class CompactionTest : public CatalogueTest {
protected:
    // Finds the object by its path in a fresh walk of the open disc, so the answer is where its
    // entry points now. An absent path fails the test and yields 0, which is no object's sector in
    // these images.
    std::uint32_t Start(const std::string& path) const {
        for (const auto& item : testsupport::ListTree(Live())) {
            if (item.path == path) return item.start;
        }
        ADD_FAILURE() << "no " << path;
        return 0;
    }
};

TEST_F(CompactionTest, DiscWithoutGapsCopiesNothingAndWritesOneRun) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(600, 1)});
    img.AddDirectory("$", "D");
    img.AddFile("$.D", {.name = "B", .bytes = Pattern(100, 2)});
    img.SetFreeRuns({{16, 10}, {26, 614}});  // two runs that meet
    Load(img);
    // A takes 3 sectors, D 5 and B 1, so the objects fill sectors 7 to 15 without a gap.
    const auto objects = Sectors(7, 9);
    ASSERT_TRUE(Module6::Compact());
    EXPECT_EQ(Sectors(7, 9), objects);
    // The two runs become one: 10 + 614 = 624 sectors from 16.
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{16, 624}));
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    EXPECT_EQ(host.status, "Compacting Disc");
    EXPECT_THAT(host.cursorChanges, ElementsAre(true, false));
    EXPECT_TRUE(Module1::gDirty);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(CompactionTest, EveryObjectMovesDownAndItsEntriesFollow) {
    // $.A at 20 holds F at 30 and B at 12 (below its parent); B holds G at 40
    // and an empty file Z, which takes no sector, at 45.
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "A", .start = 20});
    img.AddDirectory("$.A", DirSpec{.name = "B", .start = 12});
    img.AddFile("$.A", {.name = "F", .bytes = Pattern(1000, 1), .start = 30});
    img.AddFile("$.A.B", {.name = "G", .bytes = Pattern(256, 2), .start = 40});
    img.AddFile("$.A.B", {.name = "Z", .start = 45});
    // These runs are exactly the gaps around the objects: F's 1000 bytes take sectors 30 to 33, so
    // the next gap starts at 34. Z's sector 45 may lie in free space because Z is empty.
    img.SetFreeRuns({{7, 5}, {17, 3}, {25, 5}, {34, 6}, {41, 599}});
    Load(img);
    ASSERT_THAT(Problems(), IsEmpty()) << Describe();

    ASSERT_TRUE(Module6::Compact());
    EXPECT_THAT(host.messages, IsEmpty());
    // In disc order B goes from 12 to 7, A from 20 to 12, F from 30 to 17 and G from 40 to 21. A
    // child directory can thus be placed before its parent.
    EXPECT_EQ(Start("$.A.B"), 7u);
    EXPECT_EQ(Start("$.A"), 12u);
    EXPECT_EQ(Start("$.A.F"), 17u);
    EXPECT_EQ(Start("$.A.B.G"), 21u);
    EXPECT_EQ(Start("$.A.B.Z"), 45u);  // nothing of it moves
    EXPECT_EQ(LE(12 * 256 + 1238, 3), 2u);   // A's parent
    // The field must hold A's new sector 12, not the 20 that A had when the compaction began.
    EXPECT_EQ(LE(7 * 256 + 1238, 3), 12u);   // B's parent follows A
    // G ends the packed area at 22, which leaves 640 - 22 = 618 sectors.
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{22, 618}));
    EXPECT_EQ(FileBytes("$.A.F"), Pattern(1000, 1));
    EXPECT_EQ(FileBytes("$.A.B.G"), Pattern(256, 2));
    EXPECT_EQ(Module3::FreeSpaceText(), std::to_string(618 * 256) + " Bytes Free, " + std::to_string(22 * 256) +
                                            " Bytes Used");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(CompactionTest, FullDiscEndsWithARunOfLengthZero) {
    ImageBuilder img(20);
    // Thirteen sectors from 7 reach the end of the 20-sector disc.
    img.AddFile("$", {.name = "A", .bytes = Pattern(256 * 13, 1)});
    ASSERT_TRUE(img.FreeRuns().empty());
    Load(img);
    ASSERT_TRUE(Module6::Compact());
    // Byte 510 counts the map bytes in use, three to a run, so even a full disc keeps one run in
    // its map.
    EXPECT_EQ(Byte(510), 3);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{20, 0}));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(CompactionTest, RootStaysAndKeepsItsParentField) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(10, 1), .start = 100});
    // An odd value in the root's parent field shows whether compaction rewrites it; only
    // directories below the root get theirs set.
    img.Poke24(2 * 256 + 1238, 0x123456);
    Load(img);
    ASSERT_TRUE(Module6::Compact());
    EXPECT_EQ(LE(2 * 256 + 1238, 3), 0x123456u);
    EXPECT_EQ(Start("$.A"), 7u);
    // The root comes first in the list and is counted, so one file makes a count of 2.
    EXPECT_EQ(Module6::FileList.at(0).FileSector, 2);
    EXPECT_EQ(Module6::FileCnt, 2);
}

TEST_F(CompactionTest, FollowsTheWalkNotTheDirectorysOwnHeader) {
    // A's own name and parent field disagree with where its entry lies: the
    // compaction still finds the entry and repairs the parent field.
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "A", .start = 50});
    img.AddFile("$.A", {.name = "F", .bytes = Pattern(300, 4), .start = 80});
    // The directory's own header now names neither itself nor its parent correctly. An entry
    // looked up through these fields would not be found, and A's entry would keep pointing at 50.
    img.PokeBytes(50 * 256 + 1228, {'O', 'T', 'H', 'E', 'R', 13});
    img.SetParentField("$.A", 77);
    Load(img);
    ASSERT_TRUE(Module6::Compact());
    EXPECT_EQ(Start("$.A"), 7u);
    EXPECT_EQ(Start("$.A.F"), 12u);
    // The parent comes from the walk that reached A, which replaces the false 77.
    EXPECT_EQ(LE(7 * 256 + 1238, 3), 2u);
    EXPECT_EQ(FileBytes("$.A.F"), Pattern(300, 4));
}

TEST_F(CompactionTest, LargeObjectsMoveIntactOnBothKindsOfImage) {
    for (bool hardDisc : {true, false}) {
        SCOPED_TRACE(hardDisc ? "dat" : "adf");
        ImageBuilder img(2560);
        img.AddFile("$", {.name = "SMALL", .bytes = Pattern(100, 1), .start = 9});
        // BIG moves from 300 to 8 and is 2000 sectors long, so its old and new places overlap. The
        // copy must not overwrite sectors it has yet to read.
        img.AddFile("$", {.name = "BIG", .bytes = Pattern(256 * 2000, 2), .start = 300});
        img.AddFile("$", {.name = "NEXT", .bytes = Pattern(257, 3), .start = 2300});
        Load(img, hardDisc);
        ASSERT_TRUE(Module6::Compact());
        EXPECT_EQ(Start("$.BIG"), 8u);
        // BIG ends at 8 + 2000 = 2008, where NEXT follows.
        EXPECT_EQ(Start("$.NEXT"), 2008u);
        EXPECT_EQ(FileBytes("$.BIG"), Pattern(256 * 2000, 2));
        EXPECT_EQ(FileBytes("$.NEXT"), Pattern(257, 3));
        EXPECT_THAT(Problems(), IsEmpty()) << Describe();
    }
}

TEST_F(CompactionTest, ChangesReachTheImageFileWhenSaved) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(3000, 1), .start = 200});
    Load(img);
    ASSERT_TRUE(Module6::Compact());
    // Compaction changes only the open disc; the image file keeps its old bytes until WriteBack.
    EXPECT_EQ(testsupport::ReadHostFile(dir / "disc.dat"), img.Bytes()) << "held until the disc is saved";
    ASSERT_TRUE(Module1::DiscImg->WriteBack());
    Module1::DiscImg->CloseFile();
    const auto file = testsupport::ReadHostFile(dir / "disc.dat");
    EXPECT_THAT(testsupport::CheckCatalogue(file), IsEmpty()) << testsupport::DescribeCatalogue(file);
    const auto items = testsupport::ListTree(file);
    // Must be an ASSERT, since the next line indexes the list.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].start, 7u);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 7 * 256, file.begin() + 7 * 256 + 3000), Pattern(3000, 1));
}

// --- damaged catalogues ---

struct Damage {
    // Becomes the name of the test instance, so it must be unique in the table and use only
    // characters a test name may hold.
    const char* label;
    // Runs on the finished image before it is loaded, so the damage is on the disc from the start.
    std::function<void(ImageBuilder&)> harm;
    std::string message;
};

// Adds the parameter through WithParamInterface because CompactionTest already derives from Test;
// TestWithParam would bring in a second Test base.
class CompactionRefusal : public CompactionTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(CompactionRefusal, MovesNothingAndSaysWhy) {
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "D", .start = 30});
    img.AddFile("$.D", {.name = "F", .bytes = Pattern(600, 1), .start = 50});
    img.AddFile("$", {.name = "G", .bytes = Pattern(100, 2), .start = 70});
    GetParam().harm(img);
    Load(img);
    const auto before = Bytes();
    EXPECT_FALSE(Module6::Compact());
    // Exactly one message is allowed, so the check stops at the first fault it reports.
    EXPECT_THAT(host.messages, ElementsAre(GetParam().message));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
    // A refusal must also put the cursor back.
    EXPECT_FALSE(host.waitCursor);
}

// The cases rest on the layout above: the root at 2 to 6, D at 30 to 34, F at 50 to 52 and G at
// 70. Thus G at 3 falls in the root, F at 639 would need sectors up to 641 on a disc that ends at
// 639, and G at 51 falls inside F. A total of 5 sectors does not even cover the root.
INSTANTIATE_TEST_SUITE_P(
    Table, CompactionRefusal,
    ::testing::Values(
        Damage{"StartInRoot", [](ImageBuilder& i) { i.SetEntryStart("$", "G", 3); },
               "Cannot Compact Disc, Object Outside Disc : $.G"},
        Damage{"PastTheEnd", [](ImageBuilder& i) { i.SetEntryStart("$.D", "F", 639); },
               "Cannot Compact Disc, Object Outside Disc : $.D.F"},
        Damage{"HugeLength", [](ImageBuilder& i) { i.SetEntryLength("$", "G", 0xFFFFFFFF); },
               "Cannot Compact Disc, Object Outside Disc : $.G"},
        Damage{"Overlap", [](ImageBuilder& i) { i.SetEntryStart("$", "G", 51); },
               "Cannot Compact Disc, Objects Overlap : $.D.F, $.G"},
        Damage{"NoHugo", [](ImageBuilder& i) { i.RemoveHugo("$.D", false, true); },
               "Cannot Compact Disc, Directory Damaged : $.D"},
        Damage{"Loop",
               [](ImageBuilder& i) {
                   // Slot 1 follows F, and sector 30 is D itself, so the walk would enter D from
                   // within D.
                   i.SetEntryRaw("$.D", 1, FileSpec{.name = "BACK", .attrs = "DR", .start = 30});
               },
               "Cannot Compact Disc, Directory Loop : $.D.BACK"},
        Damage{"LoopToRoot",
               [](ImageBuilder& i) {
                   // Sector 2 is the root, which is already on the path to this entry.
                   i.SetEntryRaw("$.D", 1, FileSpec{.name = "UP", .attrs = "DR", .start = 2});
               },
               "Cannot Compact Disc, Directory Loop : $.D.UP"},
        Damage{"ListedTwice",
               [](ImageBuilder& i) { i.SetEntryRaw("$", 2, FileSpec{.name = "H", .attrs = "DR", .start = 30}); },
               "Cannot Compact Disc, Directory Listed Twice : $.H"},
        Damage{"RootWithoutHugo", [](ImageBuilder& i) { i.RemoveHugo("$", false, true); },
               "Cannot Compact Disc, Directory Damaged : $"},
        Damage{"TotalTooSmall", [](ImageBuilder& i) { i.SetTotalSectors(5); },
               "Cannot Compact Disc, Disc Size Wrong : 5"}),
    [](const auto& info) { return info.param.label; });

// A directory is five sectors whatever its length field says: &500 as the ROM
// writes it, 1 on discs this application made before. Both move whole.
TEST_F(CompactionTest, DirectoriesOfEitherLengthFieldMoveWhole) {
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "ROM", .length = 0x500, .start = 20});
    img.AddDirectory("$", DirSpec{.name = "OLD", .length = 1, .start = 40});
    img.AddFile("$.ROM", {.name = "A", .bytes = Pattern(700, 1), .start = 60});
    img.AddFile("$.OLD", {.name = "B", .bytes = Pattern(300, 2), .start = 80});
    Load(img);
    ASSERT_TRUE(Module6::Compact());
    EXPECT_EQ(Start("$.ROM"), 7u);
    EXPECT_EQ(Start("$.OLD"), 12u);
    // The directories take 7 to 16 whatever their length fields say. A's 700 bytes need three
    // sectors, so B follows at 20.
    EXPECT_EQ(Start("$.ROM.A"), 17u);
    EXPECT_EQ(Start("$.OLD.B"), 20u);
    // Reads the entry through the directory's new sector, which shows that its contents moved with
    // it.
    EXPECT_EQ(Module2::GetName(7, 0), "A");
    EXPECT_EQ(Module2::GetName(12, 0), "B");
    EXPECT_EQ(FileBytes("$.ROM.A"), Pattern(700, 1));
    EXPECT_EQ(FileBytes("$.OLD.B"), Pattern(300, 2));
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{22, 618}));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
    // Deleted once empty, either gives back all five sectors.
    ASSERT_FALSE(Module2::DeleteFile(7, "A", false, false));
    ASSERT_FALSE(Module2::DeleteFile(2, "ROM", true, false));
    // The new name comes first, then the old one. The rename must reach the directory's own header
    // too, which the next line reads.
    ASSERT_FALSE(Module2::RenameFile("NEWER", "OLD", 2, false));
    EXPECT_EQ(Module2::GetDirName(12), "NEWER");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
    // ROM had sectors 7 to 11. OLD at 12 parts them from the three sectors A gave back, so the
    // first run is five long and no more.
    EXPECT_EQ(Runs().front(), (FreeRun{7, 5}));
}

TEST_F(CompactionTest, RefusesDirectoriesNestedTooDeep) {
    // A disc made elsewhere, 130 directories deep: deeper than any walk goes.
    ImageBuilder img(1200);
    // The nest needs 130 * 5 = 650 sectors after the first 7, so it fits on the disc and depth is
    // the only reason to refuse.
    NestDirectories(img, 130);
    Load(img);
    const auto before = Bytes();
    EXPECT_FALSE(Module6::Compact());
    ASSERT_EQ(host.messages.size(), 1u);
    // Only the start of the path is compared, which leaves open the depth at which the walk gives
    // up.
    EXPECT_THAT(host.messages[0], ::testing::StartsWith("Cannot Compact Disc, Directories Too Deep : $.D.D.D"));
    EXPECT_EQ(Bytes(), before);
}

// --- tracked sectors ---

TEST_F(CompactionTest, TrackedSectorsFollowTheirObjects) {
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "A", .start = 100});
    img.AddFile("$.A", {.name = "F", .bytes = Pattern(10, 1), .start = 200});
    Load(img);
    // Covers a directory, a file, the root, a sector where no object starts and a tracker without
    // a sector, which reads as -1.
    Module6::TrackedSector dirA(100), fileF(200), root(2), nothing(150), none;
    // A copy must be followed in its own right, not through the tracker it was made from.
    auto copy = std::make_unique<Module6::TrackedSector>(dirA);
    {
        // Its life ends with this block, so the compaction must no longer reach it.
        Module6::TrackedSector gone(100);  // destroyed before the compaction
    }
    // Compared as a difference, because earlier compactions in the same process may have raised
    // the count.
    const auto count = Module6::CompactionCount();
    ASSERT_TRUE(Module6::Compact());
    EXPECT_EQ(Module6::CompactionCount(), count + 1);
    EXPECT_EQ(dirA.get(), 7);
    EXPECT_EQ(fileF.get(), 12);
    EXPECT_EQ(copy->get(), 7);
    EXPECT_EQ(root.get(), 2);
    EXPECT_EQ(nothing.get(), 150);
    EXPECT_EQ(none.get(), -1);
    copy.reset();
    Module6::TrackedSector assigned;
    // Assignment takes the sector as it stands now, 12, not the 200 that fileF was made with.
    assigned = fileF;
    EXPECT_EQ(assigned.get(), 12);
}

}  // namespace
