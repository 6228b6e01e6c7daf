// Module2::NewDirectory: the new entry, the new directory's 1280 bytes, the map,
// and the refusals that write nothing.
#include <gmock/gmock.h>

#include "catalogue/catalogue_editors.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class NewDirectoryTest : public CatalogueTest {};

// ADFS keeps the free space map in sectors 0 and 1 and "$" in sectors 2 to 6, so "$" starts at
// byte 512 and the first file at sector 7.
TEST_F(NewDirectoryTest, WritesEntryDirectoryAndMap) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "ALPHA", .bytes = {1}});
    img.AddFile("$", {.name = "ZULU", .bytes = {2}});
    img.SetDirectorySequence("$", 0x41);
    Load(img);

    const std::int64_t s = Module2::NewDirectory(2, "NewFolder");
    ASSERT_EQ(s, 9);  // after ALPHA (7) and ZULU (8)
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_TRUE(Module1::gDirty);

    // The parent: bumped, the entry in sorted place between ALPHA and ZULU.
    EXPECT_EQ(Byte(512), 0x42);
    // The sequence number stands at both ends of a directory, and the two must agree for it to
    // count as whole.
    EXPECT_EQ(Byte(512 + 1274), 0x42);
    // Entries follow a 5-byte header and take 26 bytes each. The new one is second, so it starts
    // at 512 + 5 + 26 = 543.
    const std::int64_t e = 512 + 5 + 26;
    // The top bits of the first bytes of a name are its attributes: here R on byte 0, W on byte 1
    // and D on byte 3, with L on byte 2 clear. A name shorter than ten characters ends with a CR.
    const std::vector<std::uint8_t> name = {'N' | 0x80, 'e' | 0x80, 'w', 'F' | 0x80, 'o', 'l', 'd', 'e', 'r', 13};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Byte(e + i), name[i]) << i;
    EXPECT_EQ(LE(e + 10, 4), 0u);
    EXPECT_EQ(LE(e + 14, 4), 0u);
    EXPECT_EQ(LE(e + 18, 4), 0x500u);  // as the ROM's *CDIR writes it
    EXPECT_EQ(LE(e + 22, 3), 9u);
    EXPECT_EQ(Byte(e + 25), 0x42);
    EXPECT_EQ(Module2::GetName(2, 2), "ZULU");

    // The directory itself, byte for byte.
    const auto d = Sectors(9, 5);
    // Starting from zeros also checks that nothing of the sectors' earlier content is left over.
    std::vector<std::uint8_t> want(1280, 0);
    want[0] = 1;
    want[1] = 'H', want[2] = 'u', want[3] = 'g', want[4] = 'o';
    // The directory's own name at 1228 keeps the attribute bits, while the title at 1241 holds the
    // same text without them.
    for (int i = 0; i < 10; ++i) {
        want[1228 + i] = name[i];
        want[1241 + i] = name[i] & 0x7F;
    }
    // The low byte of the parent's start sector, 2 for "$".
    want[1238] = 2;
    want[1274] = 1;
    want[1275] = 'H', want[1276] = 'u', want[1277] = 'g', want[1278] = 'o';
    EXPECT_EQ(d, want);

    // Five sectors were taken from 9 on, so the free run starts at 14 and holds 640 - 14 = 626.
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{14, 626}));
    EXPECT_EQ(MemoryRuns(), Runs());
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
    EXPECT_EQ(Module2::GetTitle(9), "NewFolder");
    EXPECT_EQ(Module2::GetDirName(9), "NewFolder");
}

// Every walk of the tree stops 128 directories down: a directory is never made
// where no walk would enter it.
TEST_F(NewDirectoryTest, IsRefusedBelowTheDeepestDirectoryAWalkEnters) {
    // 127 directories of 5 sectors, with the 7 sectors used by the map and "$", come to 642, more
    // than a 640-sector image has.
    ImageBuilder img(1200);
    const std::string path = NestDirectories(img, 127);
    Load(img);
    const std::int64_t deepest = img.DirectorySector(path);
    const auto before = Bytes();
    EXPECT_EQ(Module2::NewDirectory(deepest, "X"), -1);
    EXPECT_THAT(host.messages, ElementsAre("Directory Nested Too Deep : X"));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
    // One level up there is still room for one more.
    host.messages.clear();
    // Dropping the last two characters, a dot and a one-letter name, gives the parent's path.
    const std::int64_t above = img.DirectorySector(path.substr(0, path.size() - 2));
    EXPECT_GT(Module2::NewDirectory(above, "Y"), 0);
    EXPECT_THAT(host.messages, IsEmpty());
}

// The name is cut to ten characters, which fill the field and leave no room for a CR. The last
// bytes checked are 1228 + 9 = 1237 for the name and 1241 + 9 = 1250 for the title; the byte after
// the title's text must be zero.
TEST_F(NewDirectoryTest, TenCharacterNameHasNoCrAnywhere) {
    Load(ImageBuilder(640));
    const std::int64_t s = Module2::NewDirectory(2, "ABCDEFGHIJKL");
    ASSERT_EQ(s, 7);
    EXPECT_EQ(Module2::GetName(2, 0), "ABCDEFGHIJ");
    EXPECT_EQ(Byte(512 + 5 + 9), 'J');
    EXPECT_EQ(Byte(7 * 256 + 1237), 'J');
    EXPECT_EQ(Byte(7 * 256 + 1250), 'J');
    EXPECT_EQ(Byte(7 * 256 + 1251), 0);
}

// The run at 10 is one sector short. The one at 20 comes first among those that fit, so it is used
// and leaves one sector at 25, though the run at 40 would fit exactly.
TEST_F(NewDirectoryTest, TakesTheLowestRunLargeEnoughAndRemovesAnExactOne) {
    ImageBuilder img(640);
    img.SetFreeRuns({{10, 4}, {20, 6}, {40, 5}, {60, 580}});
    Load(img);
    EXPECT_EQ(Module2::NewDirectory(2, "A"), 20);  // not the exact run at 40
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{10, 4}, FreeRun{25, 1}, FreeRun{40, 5}, FreeRun{60, 580}));
    EXPECT_EQ(Module2::NewDirectory(2, "B"), 40);
    // Byte 510 of the map points past the last free run, at 3 bytes a run: three runs are left,
    // hence 9.
    EXPECT_EQ(Byte(510), 9);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{10, 4}, FreeRun{25, 1}, FreeRun{60, 580}));
    EXPECT_EQ(MemoryRuns(), Runs());
}

// A directory holds 47 entries. "ZZZ" sorts behind all the F names and so becomes the last, at
// index 46.
TEST_F(NewDirectoryTest, ParentWith46EntriesTakesOneMoreThenIsFull) {
    ImageBuilder img(640);
    for (int i = 0; i < 46; ++i) img.AddFile("$", {.name = "F" + std::to_string(100 + i)});
    Load(img);
    EXPECT_GT(Module2::NewDirectory(2, "ZZZ"), 0);
    EXPECT_EQ(Module2::GetName(2, 46), "ZZZ");
    const auto before = Bytes();
    EXPECT_EQ(Module2::NewDirectory(2, "AAA"), -1);
    EXPECT_THAT(host.messages, ElementsAre("Directory Full"));
    EXPECT_EQ(Bytes(), before);
}

// One refused call: build changes an image that already holds NEWFOLDER in "$", and message is the
// only one that may appear.
struct Refusal {
    const char* label;
    std::function<void(ImageBuilder&)> build;
    std::string name;
    std::string message;
};

class NewDirectoryRefusal : public CatalogueTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(NewDirectoryRefusal, ShowsItsMessageAndWritesNothing) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "NEWFOLDER"});
    GetParam().build(img);
    Load(img);
    // Taken after loading, so the comparison covers the whole image: a refusal must come before
    // the first write, not be undone after it.
    const auto before = Bytes();
    EXPECT_EQ(Module2::NewDirectory(2, GetParam().name), -1);
    EXPECT_THAT(host.messages, ElementsAre(GetParam().message));
    EXPECT_THAT(host.messageTitles, ElementsAre(""));
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(Module1::gDirty);
}

// OnlySmallRuns has 16 free sectors but no five together. ExistsAfterCut shows that the name is
// cut to ten characters before it is looked up, and that the message quotes the cut name in the
// letter case given.
INSTANTIATE_TEST_SUITE_P(
    Table, NewDirectoryRefusal,
    ::testing::Values(
        Refusal{"NoSpace", [](ImageBuilder& i) { i.SetFreeRuns({}); }, "X", "Not Enough Free Contiguous Space on Disc"},
        Refusal{"OnlySmallRuns",
                [](ImageBuilder& i) { i.SetFreeRuns({{10, 4}, {20, 4}, {30, 4}, {40, 4}}); }, "X",
                "Not Enough Free Contiguous Space on Disc"},
        Refusal{"SpaceBeforeFull",
                [](ImageBuilder& i) {
                    // With NEWFOLDER these make 47 entries, so the directory is full and the disc
                    // has no space either: the space message must win, which fixes the order of
                    // the two checks.
                    for (int k = 0; k < 46; ++k) i.AddFile("$", {.name = "F" + std::to_string(k)});
                    i.SetFreeRuns({});
                },
                "X", "Not Enough Free Contiguous Space on Disc"},
        Refusal{"Full",
                [](ImageBuilder& i) {
                    for (int k = 0; k < 46; ++k) i.AddFile("$", {.name = "F" + std::to_string(k)});
                },
                "X", "Directory Full"},
        Refusal{"ExistsAnyCase", [](ImageBuilder&) {}, "NewFolder", "Directory NewFolder Already Exists"},
        Refusal{"ExistsAfterCut", [](ImageBuilder& i) { i.AddFile("$", {.name = "ABCDEFGHIJ"}); }, "abcdefghijKL",
                "Directory abcdefghij Already Exists"},
        Refusal{"EmptyName", [](ImageBuilder&) {}, "", "Directory Name Cannot Be Empty"}),
    [](const auto& info) { return info.param.label; });

TEST_F(NewDirectoryTest, NamesAreStoredAsPrintableAsciiOnly) {
    Load(ImageBuilder(640));
    // An "é" in byte 2 would otherwise set the L attribute.
    ASSERT_GT(Module2::NewDirectory(2, "Ca\xC3\xA9"), 0);
    // The two UTF-8 bytes of the one letter become a single "_", not two.
    EXPECT_EQ(Module2::GetName(2, 0), "Ca_");
    EXPECT_EQ(Byte(512 + 5 + 2), '_');
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
}

// The run at 10 would fit and comes first, but its sectors belong to KEEP. The map alone is
// therefore not enough to choose a place; sectors used by objects have to be passed over as well.
TEST_F(NewDirectoryTest, NeverTakesSectorsAnObjectUses) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "KEEP", .bytes = Pattern(256 * 10, 3)});  // sectors 7-16
    img.SetFreeRuns({{10, 5}, {17, 623}});                                // run 0 lies over KEEP
    Load(img);
    EXPECT_EQ(Module2::NewDirectory(2, "D"), 17);
    EXPECT_EQ(FileBytes("$.KEEP"), Pattern(256 * 10, 3));
}

TEST_F(NewDirectoryTest, WorksOnAFloppyImageAndInSubdirectories) {
    ImageBuilder img(1280);
    img.AddDirectory("$", "GAMES");
    Load(img, /*hardDisc=*/false);
    const std::int64_t games = Module2::GetSector(2, "GAMES");
    const std::int64_t s = Module2::NewDirectory(games, "ARCADE");
    ASSERT_GT(s, 0);
    // The three bytes at 1238 name the parent, which here must be GAMES and not "$".
    EXPECT_EQ(LE(s * 256 + 1238, 3), static_cast<std::uint32_t>(games));
    EXPECT_THAT(Problems(), IsEmpty()) << Describe();
    EXPECT_THAT(Paths(), ElementsAre("$.GAMES", "$.GAMES.ARCADE"));
}

}  // namespace
