// Module2::DeleteFile and Module2::DeleteDirectory: refusals, the release and
// merge of runs, the automatic compaction at 80 runs, recursive deletes that
// survive a compaction in their middle, and corrupt entries that must not free
// sectors still in use.
#include <gmock/gmock.h>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using testsupport::DirSpec;
using testsupport::FileSpec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A delete returns true when it refuses and false otherwise, also when no entry has the name, so
// the tests expect false on success. The map exists twice, on the disc and as a list in memory,
// and Runs and MemoryRuns read one each so that a test can demand that both agree.
class DeleteTest : public CatalogueTest {
protected:
    // Every file's contents by path, to compare after the disc has changed.
    std::map<std::string, std::vector<std::uint8_t>> Contents() const {
        // Keyed by path because a compaction changes start sectors but must keep paths and
        // contents, so snapshots from before and after one can be compared directly. Directories
        // are left out, as their own bytes hold the start sectors that change.
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& item : testsupport::ListTree(Live())) {
            if (!item.isDirectory) files[item.path] = FileBytes(item.path);
        }
        return files;
    }
    // `files` one-sector files from sector 7 with a one-sector gap after each but
    // the last (files - 1 runs), then D1, an isolated file T and D2; a total past
    // D2 adds a free tail.
    static ImageBuilder RunsDisc(int files, std::uint32_t total) {
        // The last file lies at sector 5 + 2 * files, so D1 follows it without a gap. With 79
        // files D1 takes sectors 164 to 168, T is at 169 and D2 takes 170 to 174. T has a
        // directory on either side, so deleting it makes a run that can merge with no other.
        const auto d1 = static_cast<std::uint32_t>(6 + 2 * files);
        ImageBuilder img(total);
        img.AddDirectory("$", DirSpec{.name = "D1", .start = d1});
        img.AddDirectory("$", DirSpec{.name = "D2", .start = d1 + 6});
        img.AddFile("$.D2", {.name = "T", .bytes = Pattern(256, 99), .start = d1 + 5});
        for (int k = 0; k < files; ++k) {
            // A directory has 47 slots, so the files are shared between two. With 84 files D1 gets
            // 42 and D2 gets 42 plus T.
            img.AddFile(k < files / 2 ? "$.D1" : "$.D2",
                        {.name = "F" + std::to_string(k), .bytes = Pattern(200, static_cast<unsigned>(k)),
                         .start = static_cast<std::uint32_t>(7 + 2 * k)});
        }
        return img;
    }
    // Sectors 0 to 6 hold the map and the root, so 7 is the lowest sector a run may start at. The
    // end of a run is exclusive and may equal the total.
    static void ExpectRunsInsideDisc(std::uint32_t total) {
        for (const auto& r : Runs()) {
            EXPECT_GE(r.start, 7u);
            EXPECT_LE(r.start + r.length, total);
        }
    }
};

// A missing name is no refusal: both calls return false without a message, and the disc is not
// even marked as changed.
TEST_F(DeleteTest, AbsentNameWritesNothing) {
    Load(ImageBuilder(640));
    const auto before = Bytes();
    EXPECT_FALSE(Module2::DeleteFile(2, "NOPE", false, false));
    EXPECT_FALSE(Module2::DeleteDirectory(2, 7, "NOPE", false, false));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_THAT(host.messages, IsEmpty());
}

// A file length in bytes and the number of sectors its delete must give back, rounded up to whole
// sectors.
struct SizeCase {
    std::uint32_t length;
    std::uint32_t sectors;
};
class DeleteSize : public DeleteTest, public ::testing::WithParamInterface<SizeCase> {};

// GONE starts right behind the run {7, 3}, so its release lengthens that run instead of adding
// one. A length of 257 bytes gives {7, 5}, and an empty file owns no sector and leaves {7, 3}.
// Even the ten sectors of the longest case end at 19, short of KEEP, so the second run must stay
// as it is.
TEST_P(DeleteSize, GivesBackWholeSectors) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "KEEP", .bytes = Pattern(10, 1), .start = 20});
    img.AddFile("$", {.name = "GONE", .bytes = Pattern(GetParam().length, 2), .start = 10});
    img.SetFreeRuns({{7, 3}, {30, 610}});  // sectors 10 to 19 hold GONE and nothing
    Load(img);
    // The lower-case name must still find GONE, since names are matched without regard to case.
    EXPECT_FALSE(Module2::DeleteFile(2, "gone", false, false));
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{7, 3 + GetParam().sectors}, FreeRun{30, 610}));
    EXPECT_EQ(MemoryRuns(), Runs());
}

INSTANTIATE_TEST_SUITE_P(Table, DeleteSize,
                         ::testing::Values(SizeCase{0, 0}, SizeCase{1, 1}, SizeCase{256, 1}, SizeCase{257, 2},
                                           SizeCase{2560, 10}));

// The released run of X (sectors 20-21) against the runs around it.
struct MergeCase {
    // Also serves as the name of the test case, so it has to be unique and made of letters, digits
    // or underscores.
    const char* label;
    std::vector<FreeRun> before, after;
};
class DeleteMerge : public DeleteTest, public ::testing::WithParamInterface<MergeCase> {};

// Builds a full disc of 100 sectors around X from the wanted runs. With {10, 5} and {40, 5} the
// FILL files take 7 to 9, 15 to 19, 22 to 39 and 45 to 99.
TEST_P(DeleteMerge, MergesOnlyRunsThatMeet) {
    ImageBuilder img(100);
    img.AddFile("$", {.name = "X", .bytes = Pattern(512, 1), .start = 20});
    // Every sector outside X and the runs belongs to FILL, so the disc stays sound.
    std::uint32_t at = 7;
    int k = 0;
    // X's two sectors count as free here, though the file X holds them, so that no FILL file is
    // laid over them.
    auto freeAt = [&](std::uint32_t s) {
        if (s >= 20 && s < 22) return true;
        for (const auto& r : GetParam().before) {
            if (s >= r.start && s < r.start + r.length) return true;
        }
        return false;
    };
    while (at < 100) {
        if (freeAt(at)) {
            ++at;
            continue;
        }
        // Each stretch between free places becomes one file, which needs few directory slots. The
        // end is exclusive, so the file gets end - at whole sectors.
        std::uint32_t end = at;
        while (end < 100 && !freeAt(end)) ++end;
        img.AddFile("$", {.name = "FILL" + std::to_string(k++), .bytes = Pattern((end - at) * 256, 3), .start = at});
        at = end;
    }
    img.SetFreeRuns(GetParam().before);
    Load(img);
    // Checked before the delete so that a problem found after it must come from the delete and not
    // from the layout.
    ASSERT_THAT(Problems(), IsEmpty()) << Describe();
    EXPECT_FALSE(Module2::DeleteFile(2, "X", false, false));
    EXPECT_EQ(Runs(), GetParam().after);
    EXPECT_EQ(MemoryRuns(), Runs());
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// Two runs meet when the start plus length of one equals the start of the next. In FillsTheGap the
// pieces of 5, 2 and 3 sectors become one run of 10, so the list gets shorter although space was
// released; in TouchesNone the new run must go in between by start sector.
INSTANTIATE_TEST_SUITE_P(
    Table, DeleteMerge,
    ::testing::Values(MergeCase{"TouchesNone", {{10, 5}, {40, 5}}, {{10, 5}, {20, 2}, {40, 5}}},
                      MergeCase{"EndsWhereNextStarts", {{10, 5}, {22, 5}}, {{10, 5}, {20, 7}}},
                      MergeCase{"StartsWherePreviousEnds", {{15, 5}, {40, 5}}, {{15, 7}, {40, 5}}},
                      MergeCase{"FillsTheGap", {{15, 5}, {22, 3}, {90, 10}}, {{15, 10}, {90, 10}}},
                      MergeCase{"FirstRun", {{30, 5}}, {{20, 2}, {30, 5}}},
                      MergeCase{"LastRun", {{10, 5}}, {{10, 5}, {20, 2}}},
                      MergeCase{"EmptyMap", {}, {{20, 2}}}),
    [](const auto& info) { return info.param.label; });

// X is the single sector between the runs 15 to 19 and 21 to 99, so its release joins everything
// into {15, 85} and two runs become one.
TEST_F(DeleteTest, FillingAGapLeavesTheOldLastRunBehindTheCount) {
    ImageBuilder img(100);
    img.AddFile("$", {.name = "A", .bytes = Pattern(256 * 5, 1), .start = 10});
    img.AddFile("$", {.name = "X", .bytes = Pattern(256, 2), .start = 20});
    img.SetFreeRuns({{15, 5}, {21, 79}});
    img.SetDirectorySequence("$", 0x09);
    Load(img);
    EXPECT_FALSE(Module2::DeleteFile(2, "X", false, false));
    // The byte holds three times the number of runs, because a run's start and its length take
    // three bytes each.
    EXPECT_EQ(Byte(510), 3);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{15, 85}));
    // The second slot lies beyond the count and still holds the old run {21, 79}. Readers must
    // therefore go by the count and not look for a zero slot.
    EXPECT_EQ(LE(3, 3), 21u);
    EXPECT_EQ(LE(256 + 3, 3), 79u);
    const auto bytes = Bytes();
    EXPECT_EQ(bytes[255], testsupport::MapChecksum(bytes.data()));
    EXPECT_EQ(bytes[511], testsupport::MapChecksum(bytes.data() + 256));
    // The sequence number counts in decimal digits, so 0x09 is followed by 0x10, and both copies
    // in the root are brought to the same value.
    EXPECT_EQ(Byte(512), 0x10);
    EXPECT_EQ(Byte(512 + 1274), 0x10);
}

// The message ends with the name as the caller typed it, so the first case expects the lower-case
// lfile and not the stored LFILE.
struct DeleteRefusalCase {
    const char* label;
    std::string name;
    bool isDirectory, force;
    std::string message;
};
class DeleteRefusal : public DeleteTest, public ::testing::WithParamInterface<DeleteRefusalCase> {};

// A refusal must come before the first write: one message, the same bytes and no change flag.
TEST_P(DeleteRefusal, ChangesNothing) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "LFILE", .attrs = "LWR"});
    img.AddDirectory("$", {.name = "LDIR", .attrs = "DLWR"});
    img.AddDirectory("$", "FULL");
    img.AddFile("$.FULL", {.name = "IN"});
    Load(img);
    const auto before = Bytes();
    EXPECT_TRUE(Module2::DeleteFile(2, GetParam().name, GetParam().isDirectory, GetParam().force));
    EXPECT_THAT(host.messages, ElementsAre(GetParam().message));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

// Force overrides a lock but not the rule that a directory must be empty, which is why the
// NonEmpty case passes force and is still refused.
INSTANTIATE_TEST_SUITE_P(
    Table, DeleteRefusal,
    ::testing::Values(DeleteRefusalCase{"LockedFile", "lfile", false, false, "Cannot Delete Locked File : lfile"},
                      DeleteRefusalCase{"LockedDirectory", "LDIR", true, false,
                                        "Cannot Delete Locked Directory : LDIR"},
                      DeleteRefusalCase{"NonEmpty", "FULL", true, true, "Cannot Delete Non Empty Directory : FULL"}),
    [](const auto& info) { return info.param.label; });

// Both deletes take the same force argument to get past the lock. LFILE's two sectors and LDIR's
// five go back, and as nothing else is on the disc the map must end as the one run from 7 to 639.
TEST_F(DeleteTest, ForceDeletesLockedEntries) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "LFILE", .bytes = Pattern(300, 1), .attrs = "LWR"});
    img.AddDirectory("$", {.name = "LDIR", .attrs = "DLWR"});
    Load(img);
    EXPECT_FALSE(Module2::DeleteFile(2, "LFILE", false, true));
    EXPECT_FALSE(Module2::DeleteDirectory(2, Module2::GetSector(2, "LDIR"), "LDIR", true, false));
    EXPECT_THAT(Paths(), IsEmpty());
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{7, 633}));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// --- recursive deletes ---

class RecursiveDelete : public DeleteTest {
protected:
    // TOP and C are locked, so an unforced delete meets one obstacle inside the directory and
    // another on the directory itself. B holds a file, which makes the delete go down a level, and
    // OTHER must survive all the tests. The sequence number 5 lets a test count the edits made in
    // TOP.
    void SetUp() override {
        ImageBuilder img(640);
        img.AddDirectory("$", {.name = "TOP", .attrs = "DLWR"});
        img.AddFile("$.TOP", {.name = "A", .bytes = Pattern(100, 1)});
        img.AddDirectory("$.TOP", "B");
        img.AddFile("$.TOP.B", {.name = "B1", .bytes = Pattern(300, 2)});
        img.AddFile("$.TOP", {.name = "C", .bytes = Pattern(50, 3), .attrs = "LWR"});
        img.AddFile("$.TOP", {.name = "D", .bytes = Pattern(70, 4)});
        img.AddFile("$", {.name = "OTHER", .bytes = Pattern(70, 5)});
        img.SetDirectorySequence("$.TOP", 0x05);
        Load(img);
        top = Module2::GetSector(2, "TOP");
    }
    // Looked up after loading because the image builder chooses the sector.
    std::int64_t top = 0;
};

// The fourth argument is force and the fifth asks for a recursive delete. Force alone must not
// empty a directory.
TEST_F(RecursiveDelete, NonRecursiveRefusesANonEmptyDirectory) {
    const auto before = Bytes();
    EXPECT_TRUE(Module2::DeleteDirectory(2, top, "TOP", true, false));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Non Empty Directory : TOP"));
    EXPECT_EQ(Bytes(), before);
}

// Entries go in name order and nothing is rolled back. A and the whole of B are gone by the time C
// refuses, while D, which comes after C, is not reached.
TEST_F(RecursiveDelete, StopsAtTheFirstLockedEntryInNameOrder) {
    EXPECT_TRUE(Module2::DeleteDirectory(2, top, "TOP", false, true));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Locked File : C"));
    EXPECT_THAT(Paths(), ElementsAre("$.OTHER", "$.TOP", "$.TOP.C", "$.TOP.D"));
    // A, B1 and B gone: three removals from TOP... A and B from TOP, B1 from B.
    EXPECT_EQ(Byte(top * 256), 0x07);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// The lock of TOP is tested only after its contents have been deleted, so this refusal, unlike the
// ones in DeleteRefusal, leaves a changed disc.
TEST_F(RecursiveDelete, LockedDirectoryIsEmptiedThenRefused) {
    // Clears C's lock so that the delete gets past it and reaches TOP's own.
    Module2::SetFileAttr(top, "C", true, true, false);
    EXPECT_TRUE(Module2::DeleteDirectory(2, top, "TOP", false, true));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Locked Directory : TOP"));
    EXPECT_THAT(Paths(), ElementsAre("$.OTHER", "$.TOP"));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// Force is handed down to the entries inside, since the locked C would otherwise stop the delete
// as in the test above.
TEST_F(RecursiveDelete, ForcedDeleteRemovesEverything) {
    EXPECT_FALSE(Module2::DeleteDirectory(2, top, "TOP", true, true));
    EXPECT_THAT(Paths(), ElementsAre("$.OTHER"));
    EXPECT_EQ(FileBytes("$.OTHER"), Pattern(70, 5));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// A parent of -1 means that there is no entry to remove: the contents go, but TOP keeps its place
// in the root and its sectors.
TEST_F(RecursiveDelete, ParentMinusOneEmptiesAndKeeps) {
    EXPECT_FALSE(Module2::DeleteDirectory(-1, top, "TOP", true, true));
    EXPECT_THAT(Paths(), ElementsAre("$.OTHER", "$.TOP"));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// Trusting the sector argument here would treat the data of OTHER as a directory. The sector must
// come from the entry in the parent, and OTHER has to keep its contents.
TEST_F(RecursiveDelete, TheParentsEntryDecidesWhichDirectoryGoes) {
    // A stale sector (here OTHER's) for TOP: the entry named TOP still decides.
    const std::int64_t other = Module2::GetSector(2, "OTHER");
    EXPECT_FALSE(Module2::DeleteDirectory(2, other, "TOP", true, true));
    EXPECT_THAT(Paths(), ElementsAre("$.OTHER"));
    EXPECT_EQ(FileBytes("$.OTHER"), Pattern(70, 5));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(RecursiveDelete, RefusesADamagedTreeBeforeWritingAnything) {
    // B's entry in TOP is changed to point at TOP itself: a loop.
    const std::int64_t e = 5 + 26 * Module2::GetPos(top, "B");
    // The start sector is stored in three bytes, lowest first, at offset 22 of the entry.
    for (int i = 0; i < 3; ++i) Module1::DiscImg->SetData(top * 256 + e + 22 + i, static_cast<std::uint8_t>(top >> (8 * i)));
    // Cleared after the test's own change, so that the flag tells whether the delete wrote
    // anything.
    Module1::gDirty = false;
    const auto before = Bytes();
    EXPECT_TRUE(Module2::DeleteDirectory(2, top, "TOP", true, true));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Damaged Directory : TOP"));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

// The tree is checked as a whole first. A sorts before B and could have been deleted without
// trouble, yet it must still be there when B turns out to be damaged.
TEST_F(RecursiveDelete, RefusesASubdirectoryWithoutHugo) {
    const std::int64_t b = Module2::GetSector(top, "B");
    // Spoils the first byte of the marker at the end of the directory; the one at its start stays
    // intact, so both have to be checked.
    Module1::DiscImg->SetData(b * 256 + 1275, 0);
    Module1::gDirty = false;
    const auto before = Bytes();
    EXPECT_TRUE(Module2::DeleteDirectory(2, top, "TOP", true, true));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete Damaged Directory : TOP"));
    EXPECT_EQ(Bytes(), before);
}

// --- automatic compaction ---

TEST_F(DeleteTest, The80thRunCompactsTheDisc) {
    // 78 runs between the files, and the free tail.
    ImageBuilder img = RunsDisc(79, 400);
    Load(img);
    ASSERT_EQ(Module1::FreeSpaceNum, 79);
    const auto before = Contents();
    const auto count = Module6::CompactionCount();
    // T's sector touches no run, so its release takes the list from 79 runs to 80 and the
    // compaction follows within the same call.
    EXPECT_FALSE(Module2::DeleteFile(Module2::GetSector(2, "D2"), "T", false, false));
    EXPECT_EQ(Module6::CompactionCount(), count + 1);
    // All files now lie together, so the free space is one run at the end.
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    auto after = Contents();
    auto want = before;
    want.erase("$.D2.T");
    EXPECT_EQ(after, want);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(DeleteTest, ARecursiveDeleteGoesOnAfterACompactionMovesItsDirectories) {
    // KEEP files and GONE files alternate, so every GONE file deleted adds a run;
    // the directories of GONE lie high on the disc, so the compaction that the
    // 80th run brings moves them while the recursive delete is inside them.
    ImageBuilder img(1200);
    // The directories are placed far above the files, which leaves sectors 7 to 366 to the
    // alternating files alone.
    img.AddDirectory("$", DirSpec{.name = "KEEP1", .start = 1000});
    img.AddDirectory("$", DirSpec{.name = "KEEP2", .start = 1005});
    img.AddDirectory("$", DirSpec{.name = "GONE", .start = 1100});
    for (int s = 0; s < 3; ++s) {
        img.AddDirectory("$.GONE", DirSpec{.name = "S" + std::to_string(s), .start = static_cast<std::uint32_t>(1110 + 5 * s)});
    }
    img.AddFile("$", {.name = "TAIL", .bytes = Pattern(1000, 7), .start = 1190});
    // Each K and G pair takes a block of four sectors. The disc starts with six runs. S0 adds 29,
    // as G0 joins sector 8, left free behind the one-sector K0, and S1 adds 30. The directories
    // themselves join the run below them, so the fifteenth file of S2 brings the 80th run with
    // half of S2 still to delete.
    for (int k = 0; k < 90; ++k) {
        img.AddFile(k < 45 ? "$.KEEP1" : "$.KEEP2",
                    {.name = "K" + std::to_string(k), .bytes = Pattern(256 + k, static_cast<unsigned>(k)),
                     .start = static_cast<std::uint32_t>(7 + 4 * k)});
        img.AddFile("$.GONE.S" + std::to_string(k / 30),
                    {.name = "G" + std::to_string(k), .bytes = Pattern(300, 500 + static_cast<unsigned>(k)),
                     .start = static_cast<std::uint32_t>(9 + 4 * k)});
    }
    Load(img);
    ASSERT_THAT(Problems(), IsEmpty()) << Describe();
    auto want = Contents();
    // Drops the paths that begin with $.GONE. The iterator returned by erase has to be used,
    // because the erased one is no longer valid.
    for (auto it = want.begin(); it != want.end();) it = it->first.rfind("$.GONE", 0) == 0 ? want.erase(it) : std::next(it);

    const auto count = Module6::CompactionCount();
    // GONE's sector is read once, before the compaction. A delete that went on with old sector
    // numbers would read other data as a directory or remove the wrong entries.
    EXPECT_FALSE(Module2::DeleteDirectory(2, Module2::GetSector(2, "GONE"), "GONE", false, true));
    EXPECT_GE(Module6::CompactionCount(), count + 1);
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_EQ(Contents(), want);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(DeleteTest, RowsDeletedOneAfterAnotherFollowTrackedSectors) {
    // The file list's rows: a directory row's sector, read before the first
    // delete, is held in a tracked sector and stays valid through compactions.
    ImageBuilder img(800);
    img.AddDirectory("$", DirSpec{.name = "SHOWN", .start = 700});
    img.AddDirectory("$.SHOWN", DirSpec{.name = "ZDIR", .start = 750});
    img.AddFile("$.SHOWN.ZDIR", {.name = "IN", .bytes = Pattern(40, 1), .start = 760});
    img.AddDirectory("$", "KEEP");
    img.AddDirectory("$", "GAPS");
    // The one-sector files leave 39 gaps between them, which brings the list close enough to 80
    // for the deletes below to cause a compaction.
    for (int k = 0; k < 40; ++k) {
        img.AddFile("$.GAPS", {.name = "G" + std::to_string(k), .bytes = Pattern(10, 4), .start = static_cast<std::uint32_t>(300 + 2 * k)});
    }
    for (int k = 0; k < 44; ++k) {
        // R files sit on even sectors and K files on odd ones, so each R deleted leaves a run of
        // one sector that cannot merge.
        img.AddFile("$.SHOWN", {.name = "R" + std::to_string(k), .bytes = Pattern(10, 2), .start = static_cast<std::uint32_t>(20 + 2 * k)});
        img.AddFile("$.KEEP", {.name = "K" + std::to_string(k), .bytes = Pattern(10, 3), .start = static_cast<std::uint32_t>(21 + 2 * k)});
    }
    // Closes the lower side of R0 at sector 20, which would otherwise join the free space below
    // it.
    img.AddFile("$.KEEP", {.name = "K99", .bytes = Pattern(10, 3), .start = 19});
    Load(img);
    Module6::TrackedSector shown(Module2::GetSector(2, "SHOWN"));
    std::vector<std::pair<std::string, Module6::TrackedSector>> rows;
    // All names and sectors are collected before the first delete, since each removal moves the
    // later entries up one slot. An empty name ends the list.
    for (int slot = 0; !Module2::GetName(shown.get(), slot).empty(); ++slot) {
        const std::string name = Module2::GetName(shown.get(), slot);
        rows.emplace_back(name, Module6::TrackedSector(Module2::GetSector(shown.get(), name)));
    }
    const auto count = Module6::CompactionCount();
    // ZDIR sorts after all the R names, so its turn comes when a compaction has already moved it.
    // Its sector is read from the tracked value at the moment of the call, not from a copy taken
    // earlier.
    for (const auto& [name, sector] : rows) {
        const bool isDirectory = name == "ZDIR";
        const bool refused = isDirectory ? Module2::DeleteDirectory(shown.get(), sector.get(), name, false, true)
                                         : Module2::DeleteFile(shown.get(), name, false, false);
        EXPECT_FALSE(refused) << name;
    }
    EXPECT_GT(Module6::CompactionCount(), count);
    EXPECT_EQ(Module2::GetName(shown.get(), 0), "");
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// --- corrupt entries ---

TEST_F(DeleteTest, EntriesOutsideTheDiscFreeNothingOutsideIt) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "ROOTY", .bytes = Pattern(256, 1)});
    img.AddFile("$", {.name = "PAST", .bytes = Pattern(256, 2)});
    img.AddFile("$", {.name = "HUGE", .bytes = Pattern(256, 3)});
    img.SetEntryStart("$", "ROOTY", 0);
    img.SetEntryLength("$", "ROOTY", 256 * 9);  // sectors 0-8: the map, the root and a free run
    img.SetEntryStart("$", "PAST", 630);
    // Twenty sectors from 630 would end at 650, ten past the disc, so only the part below 640 can
    // be given back.
    img.SetEntryLength("$", "PAST", 256 * 20);
    // Rounding this length up to sectors by adding 255 would wrap in 32 bits and give no sectors
    // at all.
    img.SetEntryLength("$", "HUGE", 0xFFFFFFFF);
    Load(img);
    for (const char* name : {"ROOTY", "PAST", "HUGE"}) {
        EXPECT_FALSE(Module2::DeleteFile(2, name, false, false)) << name;
        ExpectRunsInsideDisc(640);
    }
    // The entries go although their sectors cannot all be freed. The map must also have lost
    // nothing, so sectors that no object claims any more have to be free at the end.
    EXPECT_THAT(Paths(), IsEmpty());
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(DeleteTest, OverlappingObjectsKeepTheSectorsTheOtherUses) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(256 * 5, 1), .start = 10});
    img.AddFile("$", {.name = "B", .bytes = Pattern(256 * 5, 2), .start = 15});
    img.AddFile("$", {.name = "TWIN", .bytes = Pattern(256 * 5, 2), .start = 20});
    img.SetEntryStart("$", "B", 12);     // B now overlaps A at 12-14
    img.SetEntryStart("$", "TWIN", 12);  // and TWIN is B again
    Load(img);
    // Taken before the deletes, to show at the end that nothing has written over B.
    const auto b = Sectors(12, 5);
    // A claims 10 to 14, but B and TWIN still use 12 to 14, so only 10 and 11 may be released.
    // TWIN then releases nothing, because B claims the same five sectors.
    EXPECT_FALSE(Module2::DeleteFile(2, "A", false, false));
    EXPECT_FALSE(Module2::DeleteFile(2, "TWIN", false, false));
    for (const auto& r : Runs()) EXPECT_TRUE(r.start + r.length <= 12 || r.start >= 17) << r.start;
    // Nothing can be handed out over B now.
    while (Module2::NewDirectory(2, "N" + std::to_string(Module1::FreeSpaceNum) + std::to_string(Byte(512))) > 0) {
    }
    EXPECT_EQ(Sectors(12, 5), b);
}

TEST_F(DeleteTest, FullRunListCompactsWhenTheDiscIsSound) {
    // 83 runs between the files; D2 ends the disc.
    ImageBuilder img = RunsDisc(84, 185);
    // The list is past the 80 runs at which a delete compacts, and T's sector would need one more
    // entry because it touches no run.
    ASSERT_EQ(img.FreeRuns().size(), 83u);
    Load(img);
    auto want = Contents();
    want.erase("$.D2.T");
    EXPECT_FALSE(Module2::DeleteFile(Module2::GetSector(2, "D2"), "T", false, false));
    EXPECT_EQ(Module1::FreeSpaceNum, 1);
    EXPECT_EQ(Contents(), want);
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

TEST_F(DeleteTest, FullRunListOnADamagedDiscRefusesTheDelete) {
    ImageBuilder img = RunsDisc(84, 185);
    // F0 now starts where F1 does. A compaction cannot move both without overlap, so it refuses,
    // and the delete has no other way to make room in the list.
    img.SetEntryStart("$.D1", "F0", 9);  // F0 and F1 now share a sector
    Load(img);
    const auto before = Bytes();
    EXPECT_TRUE(Module2::DeleteFile(Module2::GetSector(2, "D2"), "T", false, false));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Delete, Free Space Map Full : T"));
    // The entry of T must still be there too: removing it before finding that the map is full
    // would lose its sector.
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

}  // namespace
