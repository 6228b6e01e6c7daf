// One import never loses one of its own items: host items of one import (a
// drop, a folder) that would get one disc name are all kept, the later ones
// under names of their own, and one message at the end names them; an object
// that was on the disc before the import is still replaced. Also: names from
// a folder's side file are stored as a file's are.
#include <gmock/gmock.h>

#include <algorithm>

#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/distinct_names.h"
#include "catalogue/import_session.h"
#include "import_fixture.h"

namespace {

using namespace cattest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// A host item of a case: a file (with the side-file name, when not empty) or
// a folder with its side file naming it.
struct HostSpec {
    std::string hostName;
    std::string sideName;  // "" for a file without side file
    bool folder = false;
};

struct CollisionCase {
    const char* label;
    std::vector<HostSpec> items;  // in the host folder, imported in name order
    // path -> which item (index into items) it holds
    std::vector<std::pair<std::string, int>> stored;
    std::string renamed;  // the message's list, "" for no message
};

void PrintTo(const CollisionCase& c, std::ostream* os) { *os << c.label; }

class OwnNames : public ImportTest, public ::testing::WithParamInterface<std::tuple<CollisionCase, bool>> {
protected:
    const CollisionCase& Case() const { return std::get<0>(GetParam()); }
    bool AsDrop() const { return std::get<1>(GetParam()); }

    // Writes the case's items into `folder`; file k holds Pattern(100 + k, k).
    void WriteItems(const std::filesystem::path& folder) {
        for (std::size_t k = 0; k < Case().items.size(); ++k) {
            const HostSpec& item = Case().items[k];
            const auto path = folder / item.hostName;
            if (item.folder) {
                MakeFolder(path, item.sideName);
                WriteHost(path / "INSIDE", Pattern(10 + k, static_cast<unsigned>(k)));
                continue;
            }
            WriteHost(path, Pattern(100 + k, static_cast<unsigned>(k)));
            if (!item.sideName.empty()) {
                WriteText(folder / (item.hostName + ".INF"), AdfsLine(item.sideName, 0, 0, 100 + static_cast<std::uint32_t>(k), "WR") + "\n");
            }
        }
    }
};

TEST_P(OwnNames, EveryItemIsKeptAndTheRenamedOnesAreNamedOnce) {
    Load(ImageBuilder(640));
    std::string prefix;
    if (AsDrop()) {
        // The items dropped together on "$", as the window hands them over.
        std::filesystem::create_directories(Host("drop"));
        WriteItems(Host("drop"));
        std::vector<std::filesystem::path> items;
        for (const auto& entry : std::filesystem::directory_iterator(Host("drop"))) items.push_back(entry.path());
        std::sort(items.begin(), items.end());
        {
            catalogue::DropImport drop(items);
            for (const auto& item : items) ASSERT_FALSE(Module2::ImportFile(2, item)) << item;
        }
        prefix = "$.";
    } else {
        WriteItems(MakeFolder(Host("top"), "TOP"));
        ASSERT_FALSE(Module2::ImportFile(2, Host("top")));
        prefix = "$.TOP.";
    }
    std::vector<std::string> paths;
    for (const auto& [name, k] : Case().stored) {
        const HostSpec& item = Case().items[static_cast<std::size_t>(k)];
        paths.push_back(prefix + name);
        if (item.folder) {
            paths.push_back(prefix + name + ".INSIDE");
            EXPECT_EQ(FileBytes(prefix + name + ".INSIDE"), Pattern(10 + static_cast<std::size_t>(k), static_cast<unsigned>(k))) << name;
        } else {
            EXPECT_EQ(FileBytes(prefix + name), Pattern(100 + static_cast<std::size_t>(k), static_cast<unsigned>(k))) << name;
        }
    }
    if (!AsDrop()) paths.push_back("$.TOP");
    EXPECT_THAT(Paths(), UnorderedElementsAreArray(paths)) << Describe();
    const std::string folder = AsDrop() ? "" : "top/";
    std::string renamed = Case().renamed;
    // Each entry of the list names a host item by its path below what was imported.
    for (std::size_t at = 0; !renamed.empty() && at < renamed.size();) {
        renamed.insert(at, folder);
        at = renamed.find(", ", at);
        if (at == std::string::npos) break;
        at += 2;
    }
    if (Case().renamed.empty()) { EXPECT_THAT(host.messages, IsEmpty()); }
    else EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : " + renamed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnNames,
    ::testing::Combine(
        ::testing::Values(
            CollisionCase{"ControlCharacterAndUnderscore",
                          {{"a", "X\x01Y"}, {"b", "X_Y"}},
                          {{"X_Y", 0}, {"X_Y~2", 1}},
                          "b (X_Y~2)"},
            CollisionCase{"NamesCutToTen",
                          {{"LONGFILENAME1", ""}, {"LONGFILENAME2", ""}},
                          {{"LONGFILENA", 0}, {"LONGFILE~2", 1}},
                          "LONGFILENAME2 (LONGFILE~2)"},
            CollisionCase{"TwoSideFilesNameOneObjectLetterCaseApart",
                          {{"one", "GAME"}, {"two", "game"}},
                          {{"GAME", 0}, {"game~2", 1}},
                          "two (game~2)"},
            CollisionCase{"HostNamesLetterCaseApart",
                          {{"README", ""}, {"readme", ""}},
                          {{"README", 0}, {"readme~2", 1}},
                          "readme (readme~2)"},
            CollisionCase{"BlankAndUnderscore",
                          {{"A B", ""}, {"A_B", ""}},
                          {{"A_B", 0}, {"A_B~2", 1}},
                          "A_B (A_B~2)"},
            // A name given a tail holds none of the characters the name rule refuses.
            CollisionCase{"SpecialCharactersLeaveTheNewName",
                          {{"p", "A#B:C"}, {"q", "A#B:C"}},
                          {{"A#B:C", 0}, {"A_B_C~2", 1}},
                          "q (A_B_C~2)"},
            CollisionCase{"TenCharactersWithTwoDigitTails",
                          {{"f01", "ABCDEFGHIJ"}, {"f02", "ABCDEFGHIJ"}, {"f03", "ABCDEFGHIJ"}, {"f04", "ABCDEFGHIJ"},
                           {"f05", "ABCDEFGHIJ"}, {"f06", "ABCDEFGHIJ"}, {"f07", "ABCDEFGHIJ"}, {"f08", "ABCDEFGHIJ"},
                           {"f09", "ABCDEFGHIJ"}, {"f10", "ABCDEFGHIJ"}},
                          {{"ABCDEFGHIJ", 0}, {"ABCDEFGH~2", 1}, {"ABCDEFGH~3", 2}, {"ABCDEFGH~4", 3}, {"ABCDEFGH~5", 4},
                           {"ABCDEFGH~6", 5}, {"ABCDEFGH~7", 6}, {"ABCDEFGH~8", 7}, {"ABCDEFGH~9", 8}, {"ABCDEFG~10", 9}},
                          "f02 (ABCDEFGH~2), f03 (ABCDEFGH~3), f04 (ABCDEFGH~4), f05 (ABCDEFGH~5), f06 (ABCDEFGH~6), "
                          "f07 (ABCDEFGH~7), f08 (ABCDEFGH~8), f09 (ABCDEFGH~9), f10 (ABCDEFG~10)"},
            // A later item meant to have "X_Y~2" keeps it: the renamed one skips it.
            CollisionCase{"ANameAnotherItemIsMeantToHaveIsPassedOver",
                          {{"a", "X_Y"}, {"b", "X\x7FY"}, {"c", "X_Y~2"}},
                          {{"X_Y", 0}, {"X_Y~3", 1}, {"X_Y~2", 2}},
                          "b (X_Y~3)"},
            CollisionCase{"TwoFoldersNameOneDirectory",
                          {{"d1", "SUB", true}, {"d2", "sub", true}},
                          {{"SUB", 0}, {"sub~2", 1}},
                          "d2 (sub~2)"},
            // Rather than "Cannot Yet Overwrite A Directory" and the end of the import.
            CollisionCase{"AFileNamedAsAnImportedDirectory",
                          {{"d", "GAMES", true}, {"f", "GAMES"}},
                          {{"GAMES", 0}, {"GAMES~2", 1}},
                          "f (GAMES~2)"},
            CollisionCase{"AFolderNamedAsAnImportedFile",
                          {{"d", "GAMES", true}, {"c", "GAMES"}},
                          {{"GAMES", 1}, {"GAMES~2", 0}},
                          "d (GAMES~2)"},
            CollisionCase{"NoCollisionNoMessage",
                          {{"a", "ONE"}, {"b", "TWO"}},
                          {{"ONE", 0}, {"TWO", 1}},
                          ""}),
        ::testing::Bool()),
    [](const auto& info) { return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "Dropped" : "InAFolder"); });

class ImportOwnNamesTest : public ImportTest {};

// A file a DFS-style name made a directory for, and a later file of that name.
TEST_F(ImportOwnNamesTest, AFileNamedAsADirectoryTheImportMadeForADfsName) {
    Load(ImageBuilder(640));
    WriteHost(Host("top/a"), Pattern(20, 1));
    WriteText(Host("top/a.INF"), DfsLine("G.GAME", 0, 0, 20, "") + "\n");
    WriteHost(Host("top/g"), Pattern(30, 2));
    MakeFolder(Host("top"), "TOP");
    EXPECT_FALSE(Module2::ImportFile(2, Host("top")));
    EXPECT_THAT(Paths(), UnorderedElementsAreArray(std::vector<std::string>{"$.TOP", "$.TOP.G", "$.TOP.G.GAME", "$.TOP.g~2"}));
    EXPECT_EQ(FileBytes("$.TOP.g~2"), Pattern(30, 2));
    EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : top/g (g~2)"));
}

// A host file "D" and a file whose DFS-style side file puts it in directory D,
// in either order, in a folder and dropped: both are kept, the later under a
// name of its own, one message names it, and the items after them arrive.
struct OrderCase {
    const char* label;
    std::vector<std::string> hostNames;  // the plain file's, the DFS one's, the last one's
    std::vector<std::string> paths;      // below the target
    std::string renamed;
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.label; }

class ImportOrder : public ImportTest, public ::testing::WithParamInterface<std::tuple<OrderCase, bool>> {};

TEST_P(ImportOrder, AFileAndADfsDirectoryOfOneNameAreBothKept) {
    const OrderCase& c = std::get<0>(GetParam());
    const bool dropped = std::get<1>(GetParam());
    Load(ImageBuilder(640));
    const auto folder = dropped ? Host("drop") : MakeFolder(Host("top"), "TOP");
    std::filesystem::create_directories(folder);
    WriteHost(folder / c.hostNames[0], Pattern(30, 1));
    WriteHost(folder / c.hostNames[1], Pattern(40, 2));
    WriteText(folder / (c.hostNames[1] + ".INF"), DfsLine("D.FILE", 0, 0, 40, "") + "\n");
    WriteHost(folder / c.hostNames[2], Pattern(50, 3));
    std::string prefix = "$.";
    if (dropped) {
        // Dropped in the order a folder's items are imported: by name.
        std::vector<std::filesystem::path> items{folder / c.hostNames[0], folder / c.hostNames[1],
                                                 folder / c.hostNames[2]};
        std::sort(items.begin(), items.end());
        catalogue::DropImport drop(items);
        for (const auto& item : items) ASSERT_FALSE(Module2::ImportFile(2, item)) << item;
    } else {
        ASSERT_FALSE(Module2::ImportFile(2, folder));
        prefix = "$.TOP.";
    }
    std::vector<std::string> want;
    if (!dropped) want.push_back("$.TOP");
    for (const std::string& p : c.paths) want.push_back(prefix + p);
    EXPECT_THAT(Paths(), UnorderedElementsAreArray(want)) << Describe();
    EXPECT_EQ(FileBytes(prefix + c.paths[0]), Pattern(30, 1));
    EXPECT_EQ(FileBytes(prefix + c.paths[2]), Pattern(40, 2));
    EXPECT_EQ(FileBytes(prefix + c.paths[3]), Pattern(50, 3));
    EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : " + std::string(dropped ? "" : "top/") + c.renamed));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportOrder,
    ::testing::Combine(
        ::testing::Values(
            // paths: the plain file, the directory, the DFS file, the last item.
            OrderCase{"TheFileFirst", {"D", "E", "Z"}, {"D", "D~2", "D~2.FILE", "Z"}, "E (D~2.FILE)"},
            OrderCase{"TheDirectoryFirst", {"D", "C", "Z"}, {"D~2", "D", "D.FILE", "Z"}, "D (D~2)"}),
        ::testing::Bool()),
    [](const auto& info) { return std::string(std::get<0>(info.param).label) + (std::get<1>(info.param) ? "Dropped" : "InAFolder"); });

// Two DFS-style names in one directory that a file of the import has: both go
// into the one directory made for them beside it.
TEST_F(ImportOwnNamesTest, LaterDfsNamesFindTheDirectoryMadeBesideAFile) {
    Load(ImageBuilder(640));
    const auto folder = MakeFolder(Host("top"), "TOP");
    WriteHost(folder / "D", Pattern(30, 1));
    WriteHost(folder / "E", Pattern(40, 2));
    WriteText(folder / "E.INF", DfsLine("D.ONE", 0, 0, 40, "") + "\n");
    WriteHost(folder / "F", Pattern(50, 3));
    WriteText(folder / "F.INF", DfsLine("D.TWO", 0, 0, 50, "") + "\n");
    ASSERT_FALSE(Module2::ImportFile(2, folder));
    EXPECT_THAT(Paths(), UnorderedElementsAreArray(std::vector<std::string>{"$.TOP", "$.TOP.D", "$.TOP.D~2",
                                                                            "$.TOP.D~2.ONE", "$.TOP.D~2.TWO"}));
    EXPECT_EQ(FileBytes("$.TOP.D~2.TWO"), Pattern(50, 3));
    EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : top/E (D~2.ONE), top/F (D~2.TWO)"));
}

// A file from before the import is still no directory to go into.
TEST_F(ImportOwnNamesTest, AFileFromBeforeTheImportIsNoDfsDirectory) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "D", .bytes = Pattern(20, 9)});
    Load(img);
    WriteHost(Host("e"), Pattern(40, 2));
    WriteText(Host("e.INF"), DfsLine("D.FILE", 0, 0, 40, "") + "\n");
    EXPECT_TRUE(Module2::ImportFile(2, Host("e")));
    EXPECT_THAT(Paths(), ElementsAre("$.D"));
    EXPECT_THAT(host.messages, ElementsAre("Cannot Import Into A File : e"));
}

// What was on the disc before the import is replaced as ever; only the
// import's own objects are kept from each other.
TEST_F(ImportOwnNamesTest, AnObjectFromBeforeTheImportIsReplacedAndTheImportsOwnAreKept) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "PROG", .bytes = Pattern(50, 9)});
    Load(img);
    WriteHost(Host("a/prog"), Pattern(60, 1));
    WriteHost(Host("b/PROG"), Pattern(70, 2));
    {
        catalogue::DropImport drop({Host("a/prog"), Host("b/PROG")});
        EXPECT_FALSE(Module2::ImportFile(2, Host("a/prog")));
        EXPECT_FALSE(Module2::ImportFile(2, Host("b/PROG")));
    }
    EXPECT_THAT(Paths(), ElementsAre("$.prog", "$.PROG~2"));
    EXPECT_EQ(FileBytes("$.prog"), Pattern(60, 1));
    EXPECT_EQ(FileBytes("$.PROG~2"), Pattern(70, 2));
    EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : PROG (PROG~2)"));
}

// Two imports are two: the second replaces what the first stored.
TEST_F(ImportOwnNamesTest, ALaterImportReplacesAnEarlierOnesFile) {
    Load(ImageBuilder(640));
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("a/prog"), Pattern(60, 1))));
    EXPECT_FALSE(Module2::ImportFile(2, WriteHost(Host("b/prog"), Pattern(70, 2))));
    EXPECT_THAT(Paths(), ElementsAre("$.prog"));
    EXPECT_EQ(FileBytes("$.prog"), Pattern(70, 2));
    EXPECT_THAT(host.messages, IsEmpty());
}

// The drop replaces a file from before it, whose delete brings the map to 80
// runs and compacts the disc: the directory the drop made moves, and a later
// folder of the same name still finds it the drop's own.
TEST_F(ImportOwnNamesTest, TheImportsOwnObjectsAreFoundAfterACompaction) {
    ImageBuilder img(640);
    img.AddDirectory("$", testsupport::DirSpec{.name = "P", .start = 320});
    img.AddDirectory("$", testsupport::DirSpec{.name = "Q", .start = 325});
    AddSpacedFiles(img, 79, 7, 4);
    Load(img);
    ASSERT_EQ(Runs().size(), 79u);
    const std::int64_t p = Item("$.P").start;
    WriteHost(MakeFolder(Host("d1"), "NEW") / "ONE", Pattern(30, 1));
    // F0 lies at sector 7, before the gap from which ONE takes sector 8.
    WriteText(Host("f.INF"), AdfsLine("F0", 0, 0, 200, "WR") + "\n");
    WriteHost(Host("f"), Pattern(200, 7));
    WriteHost(MakeFolder(Host("d2"), "NEW") / "TWO", Pattern(40, 2));
    const std::vector<std::filesystem::path> items{Host("d1"), Host("f"), Host("d2")};
    const auto compactions = Module6::CompactionCount();
    {
        catalogue::DropImport drop(items);
        Module6::TrackedSector target(p);
        for (const auto& item : items) ASSERT_FALSE(Module2::ImportFile(target.get(), item)) << item;
    }
    EXPECT_EQ(Module6::CompactionCount(), compactions + 1);
    EXPECT_EQ(FileBytes("$.P.F0"), Pattern(200, 7));
    EXPECT_EQ(FileBytes("$.P.NEW.ONE"), Pattern(30, 1));
    EXPECT_EQ(FileBytes("$.P.NEW~2.TWO"), Pattern(40, 2));
    EXPECT_LT(Item("$.P.NEW").start, 330u);
    EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : d2 (NEW~2)"));
}

// --- names from side files ------------------------------------------------------

// A folder's side file and a file's side file give the same stored name: a
// blank (which ends a name on the BBC's command line) and every control
// character as "_", a path's last part.
struct SideNameCase {
    const char* label;
    std::string sideName;  // columns 1 to 10 of the side file's line
    std::string stored;
};
void PrintTo(const SideNameCase& c, std::ostream* os) { *os << c.label; }

class SideFileNames : public ImportTest, public ::testing::WithParamInterface<SideNameCase> {};

TEST_P(SideFileNames, AreStoredAlikeForFoldersAndFiles) {
    Load(ImageBuilder(640));
    WriteHost(Host("file"), Pattern(10, 1));
    WriteText(Host("file.INF"), AdfsLine(GetParam().sideName, 0, 0, 10, "WR") + "\n");
    ASSERT_FALSE(Module2::ImportFile(2, Host("file")));
    std::filesystem::create_directories(Host("sub/folder"));
    WriteText(Host("sub/folder.INF"), FolderLine(GetParam().sideName) + "\n");
    ASSERT_TRUE(Module2::NewDirectory(2, "D") > 0);
    ASSERT_FALSE(Module2::ImportFile(Item("$.D").start, Host("sub/folder")));
    EXPECT_THAT(Paths(), UnorderedElementsAreArray(std::vector<std::string>{"$.D", "$." + GetParam().stored, "$.D." + GetParam().stored}));
    for (const auto& item : testsupport::ListTree(Live())) {
        for (char c : item.path) EXPECT_TRUE(c > 32 && c < 127) << item.path;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SideFileNames,
                         ::testing::Values(SideNameCase{"InnerBlank", "A B", "A_B"},
                                           SideNameCase{"BlankAfterAPathsDot", "$. GAMES", "_GAMES"},
                                           SideNameCase{"TwoBlanks", "MY  GAME", "MY__GAME"},
                                           SideNameCase{"ControlCharacter", "A\x01" "B", "A_B"},
                                           SideNameCase{"Delete", "A\x7F" "B", "A_B"},
                                           SideNameCase{"Tab", "A\tB", "A_B"},
                                           SideNameCase{"LastPartOfAPath", "$.GAMES.EL", "EL"}));

// A folder whose side file names nothing takes its own name, stored as a
// host file's own name is.
TEST_F(ImportOwnNamesTest, AFoldersOwnNameIsStoredAsAFilesIs) {
    Load(ImageBuilder(640));
    std::filesystem::create_directories(Host("my game.v2"));
    WriteText(Host("my game.v2.INF"), "\n");
    WriteHost(Host("my game.v2 file"), Pattern(5, 1));
    EXPECT_FALSE(Module2::ImportFile(2, Host("my game.v2")));
    EXPECT_FALSE(Module2::ImportFile(Item("$.my_game/v2").start, Host("my game.v2 file")));
    EXPECT_THAT(Paths(), ElementsAre("$.my_game/v2", "$.my_game/v2.my_game/v2"));
}

// --- the distinct names themselves ------------------------------------------------

TEST(DistinctNames, DiscNamesCompareAsAdfsDoesAndKeepToTenCharacters) {
    catalogue::DistinctNames names({.ignoreCase = true, .maxLength = 10, .companion = "", .notInTail = " -.:*#$&@^"},
                                   {"abc~2"});
    names.Take("ABC");
    EXPECT_EQ(names.Next("abc"), "abc~3");  // "ABC~2" is meant for another
    EXPECT_EQ(names.Next("ABC"), "ABC~4");
    EXPECT_EQ(names.Next("abc~2"), "abc~2");  // its own name, reserved for it
    EXPECT_EQ(names.Next("NEW"), "NEW");
    names.Take("LONG&NAMEX");
    EXPECT_EQ(names.Next("long&namex"), "long_nam~2");
}

TEST(DistinctNames, HostNamesCompareByteForByteWithTheirSideFiles) {
    catalogue::DistinctNames names({.ignoreCase = false, .maxLength = 0, .companion = ".INF", .notInTail = ""}, {});
    EXPECT_EQ(names.Next("G"), "G");
    EXPECT_EQ(names.Next("g"), "g");
    EXPECT_EQ(names.Next("G"), "G~2");
    names.Take("H~2.INF");
    names.Take("H");
    EXPECT_EQ(names.Next("H"), "H~3");  // the side file of "H~2" would clash
}

TEST(NameList, NamesTheFirstAndCountsTheRest) {
    EXPECT_EQ(catalogue::NameList({}), "");
    EXPECT_EQ(catalogue::NameList({"A", "B"}), "A, B");
    EXPECT_EQ(catalogue::NameList({"A", "B", "C", "D"}, 2), "A, B, 2 More");
}

}  // namespace
