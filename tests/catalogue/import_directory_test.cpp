// Module2::ImportDirectory, and folders handed to Module2::ImportFile: the side
// file beside the folder, whole trees with their sub-folders, the name order the
// items are taken in, where a refusal stops the import, links and special files
// inside a folder, folders nested too deep, and a replacement inside the new
// directory by an item of the same import, which keeps both.
#include <gmock/gmock.h>

#include "catalogue/compaction.h"
#include "import_fixture.h"
#include "support/faults.h"

namespace {

using namespace cattest;
using testsupport::DirSpec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ImportDirectoryTest : public ImportTest {};

TEST_F(ImportDirectoryTest, FolderWithoutSideFileMakesNothingAndSaysNothing) {
    Load(ImageBuilder(640));
    const auto before = Bytes();
    std::filesystem::create_directories(Host("GAMES"));
    WriteHost(Host("GAMES/A"), Pattern(10, 1));
    EXPECT_TRUE(Module2::ImportFile(2, Host("GAMES")));
    EXPECT_TRUE(Module2::ImportDirectory(2, Host("GAMES")));
    EXPECT_THAT(host.messages, IsEmpty());
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(Module1::gRebuildTree);  // set as the folder was handed on
}

TEST_F(ImportDirectoryTest, EmptyFolderBecomesAnEmptyDirectoryNamedByItsSideFile) {
    Load(ImageBuilder(640));
    std::filesystem::create_directories(Host("games"));
    WriteText(Host("games.INF"), "GAMES      DR\r\n");
    EXPECT_FALSE(Module2::ImportFile(2, Host("games")));
    EXPECT_THAT(Paths(), ElementsAre("$.GAMES"));
    EXPECT_EQ(Item("$.GAMES").attrs, "DWR");  // the letters of the side file play no part
    EXPECT_TRUE(Module1::gRebuildTree);
}

TEST_F(ImportDirectoryTest, SideFileWithoutANameLeavesTheFoldersName) {
    Load(ImageBuilder(640));
    for (const auto& [folder, line] : std::vector<std::pair<std::string, std::string>>{
             {"Short", "GAMES"}, {"NoBlank", "ABCDEFGHIJKLMN"}, {"Blank", "           DR"}, {"Caf\xC3\xA9s", ""}}) {
        std::filesystem::create_directories(Host(folder));
        WriteText(Host(folder + ".INF"), line + "\n");
        EXPECT_FALSE(Module2::ImportDirectory(2, Host(folder))) << folder;
    }
    EXPECT_THAT(Paths(), ElementsAre("$.Blank", "$.Caf_s", "$.NoBlank", "$.Short"));
}

// "." separates directories on the BBC: a folder's side file naming a path gives
// its last part, and a folder's own dotted name is stored with "/".
TEST_F(ImportDirectoryTest, NoDirectoryNameHoldsADot) {
    Load(ImageBuilder(640));
    for (const auto& [folder, line] : std::vector<std::pair<std::string, std::string>>{
             {"one", FolderLine("$.GAMES")}, {"two", FolderLine("A.B.C")}, {"my.disc", "short"}}) {
        std::filesystem::create_directories(Host(folder));
        WriteText(Host(folder + ".INF"), line + "\n");
        EXPECT_FALSE(Module2::ImportDirectory(2, Host(folder))) << folder;
    }
    EXPECT_THAT(Paths(), ElementsAre("$.C", "$.GAMES", "$.my/disc"));
}

TEST_F(ImportDirectoryTest, NameAlreadyInTheParentIsRefusedAndNothingMerged) {
    ImageBuilder img(640);
    img.AddDirectory("$", "GAMES");
    Load(img);
    const auto before = Bytes();
    MakeFolder(Host("g"), "GAMES");
    WriteHost(Host("g/NEW"), Pattern(10, 1));
    EXPECT_TRUE(Module2::ImportFile(2, Host("g")));
    EXPECT_THAT(host.messages, ElementsAre("Directory GAMES Already Exists"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ImportDirectoryTest, TreeWithSideFilesBecomesADirectoryTree) {
    Load(ImageBuilder(640));
    MakeFolder(Host("top"), "TOP");
    const auto x = WriteHost(Host("top/x.bin"), Pattern(300, 1));
    WriteText(Host("top/x.bin.INF"), AdfsLine("X", 0x1900, 0x801F, 300, "LR") + "\n");
    MakeFolder(Host("top/sub"), "SUB");
    WriteHost(Host("top/sub/Y"), Pattern(5, 2));
    MakeFolder(Host("top/sub/deeper"), "DEEPER");
    WriteHost(Host("top/sub/deeper/Z"), Pattern(700, 3));
    EXPECT_FALSE(Module2::ImportFile(2, Host("top")));
    EXPECT_THAT(Paths(), ElementsAre("$.TOP", "$.TOP.SUB", "$.TOP.SUB.DEEPER", "$.TOP.SUB.DEEPER.Z", "$.TOP.SUB.Y",
                                     "$.TOP.X"));
    EXPECT_EQ(Item("$.TOP.X").load, 0x1900u);
    EXPECT_EQ(Item("$.TOP.X").attrs, "LR");
    EXPECT_EQ(FileBytes("$.TOP.X"), Pattern(300, 1));
    EXPECT_EQ(FileBytes("$.TOP.SUB.DEEPER.Z"), Pattern(700, 3));
    EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(ImportDirectoryTest, SubfolderWithoutSideFileStopsTheImportThere) {
    Load(ImageBuilder(640));
    MakeFolder(Host("f"), "F");
    WriteHost(Host("f/A"), Pattern(10, 1));
    WriteHost(Host("f/b"), Pattern(10, 2));
    std::filesystem::create_directories(Host("f/MID"));
    WriteHost(Host("f/MID/INSIDE"), Pattern(10, 3));
    WriteHost(Host("f/Z"), Pattern(10, 4));
    EXPECT_TRUE(Module2::ImportFile(2, Host("f")));
    EXPECT_THAT(Paths(), ElementsAre("$.F", "$.F.A", "$.F.b"));
    EXPECT_THAT(host.messages, IsEmpty());
}

// 48 files for a directory that holds 47: the one left out is the last in name
// order with letter case ignored, and the refusal stops the import.
TEST_F(ImportDirectoryTest, ItemsAreTakenInNameOrderIgnoringCase) {
    Load(ImageBuilder(640));
    MakeFolder(Host("many"), "MANY");
    std::vector<std::string> names;
    for (int k = 0; k < 48; ++k) {
        std::string n = "f" + std::to_string(10 + k);
        if (k % 3 == 2) n[0] = 'F';
        names.push_back(n);
    }
    // Created in an order unlike the name order.
    for (std::size_t i = 0; i < names.size(); ++i) WriteHost(Host("many/" + names[(i * 29) % 48]), Pattern(3, 1));
    WriteHost(Host("many/zz.INF"), Pattern(3, 1));
    EXPECT_TRUE(Module2::ImportFile(2, Host("many")));
    EXPECT_THAT(host.messages, ElementsAre("Directory Full"));
    const auto paths = Paths();
    ASSERT_EQ(paths.size(), 48u);
    EXPECT_EQ(paths.back(), "$.MANY.f56");
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "$.MANY.F57"), 0);
}

TEST_F(ImportDirectoryTest, LinksAndSpecialFilesInsideAreNotFollowedNorOpened) {
    Load(ImageBuilder(640));
    MakeFolder(Host("f"), "F");
    MakeFolder(Host("other"), "OTHER");
    WriteHost(Host("other/O"), Pattern(10, 1));
    WriteHost(Host("f/REAL"), Pattern(10, 2));
    std::filesystem::create_directory_symlink(Host("f"), Host("f/LOOP"));
    WriteText(Host("f/LOOP.INF"), FolderLine("LOOP") + "\n");
    std::filesystem::create_directory_symlink(Host("other"), Host("f/ELSEWHERE"));
    WriteText(Host("f/ELSEWHERE.INF"), FolderLine("ELSEWHERE") + "\n");
    std::filesystem::create_symlink(Host("other/O"), Host("f/LINKED"));
    ASSERT_EQ(::mkfifo(Host("f/FIFO").c_str(), 0644), 0);
    EXPECT_FALSE(Module2::ImportFile(2, Host("f")));
    EXPECT_THAT(Paths(), ElementsAre("$.F", "$.F.LINKED", "$.F.REAL"));
    EXPECT_EQ(FileBytes("$.F.LINKED"), Pattern(10, 1));
    EXPECT_THAT(host.messages, IsEmpty());
}

TEST_F(ImportDirectoryTest, MoreThanAThousandItemsAreAllSeen) {
    Load(ImageBuilder(640));
    MakeFolder(Host("big"), "BIG");
    for (int k = 0; k < 1100; ++k) WriteText(Host("big/n" + std::to_string(1000 + k) + ".inf"), "");
    WriteHost(Host("big/ZLAST"), Pattern(10, 1));
    EXPECT_FALSE(Module2::ImportFile(2, Host("big")));
    EXPECT_THAT(Paths(), ElementsAre("$.BIG", "$.BIG.ZLAST"));
}

// Every walk of the tree enters directories down to a fixed depth; a folder tree
// deeper than that is refused at the level that would go past it.
TEST_F(ImportDirectoryTest, FoldersNestedTooDeepAreRefused) {
    Load(ImageBuilder(2560));
    std::filesystem::path p = Host("d");
    MakeFolder(p, "D");
    for (int level = 2; level <= 130; ++level) {
        p /= "d";
        MakeFolder(p, "D");
    }
    WriteHost(p / "FILE", Pattern(10, 1));
    EXPECT_TRUE(Module2::ImportFile(2, Host("d")));
    EXPECT_THAT(host.messages, ElementsAre("Folder Nested Too Deep : d"));
    const auto paths = Paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.size(), 127u);
    EXPECT_EQ(std::count(paths.back().begin(), paths.back().end(), '.'), 127);
}

TEST_F(ImportDirectoryTest, FolderThatCannotBeListedMakesNothing) {
    Load(ImageBuilder(640));
    const auto before = Bytes();
    MakeFolder(Host("top/locked"), "LOCKED");
    WriteHost(Host("top/locked/A"), Pattern(10, 1));
    {
        // The folder cannot be read, whoever runs the test.
        testsupport::FailTransfers shut(Host("top/locked"), posix_io::Op::kRead);
        EXPECT_TRUE(Module2::ImportFile(2, Host("top/locked")));
    }
    EXPECT_THAT(host.messages, ElementsAre("Cannot Read Folder : locked"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ImportDirectoryTest, FullParentRefusesTheFolder) {
    ImageBuilder img(640);
    for (int k = 0; k < 47; ++k) img.AddFile("$", {.name = "F" + std::to_string(k + 10), .bytes = Pattern(1, 1)});
    Load(img);
    const auto before = Bytes();
    MakeFolder(Host("g"), "G");
    EXPECT_TRUE(Module2::ImportFile(2, Host("g")));
    EXPECT_THAT(host.messages, ElementsAre("Directory Full"));
    EXPECT_EQ(Bytes(), before);
}

TEST_F(ImportDirectoryTest, OnlyFoldersAreImportedAsDirectories) {
    Load(ImageBuilder(640));
    const auto before = Bytes();
    WriteHost(Host("file"), Pattern(10, 1));
    WriteText(Host("file.INF"), FolderLine("FILE") + "\n");
    EXPECT_TRUE(Module2::ImportDirectory(2, Host("file")));
    EXPECT_EQ(Bytes(), before);
}

// Two files of the folder get the same ADFS name from their side files: the
// second is kept beside the first under a name of its own rather than
// replacing it, so nothing is deleted and the disc is not compacted (a
// compaction under a drop is tested with the import's own names).
TEST_F(ImportDirectoryTest, TwoFilesOfTheFolderWithOneNameAreBothKept) {
    ImageBuilder img(640);
    img.AddDirectory("$", DirSpec{.name = "P", .start = 320});
    img.AddDirectory("$", DirSpec{.name = "Q", .start = 325});
    // One-sector files with three free sectors after each but the last: 78 gaps
    // and the tail from 330 make 79 runs.
    AddSpacedFiles(img, 79, 7, 4);
    Load(img);
    ASSERT_EQ(Runs().size(), 79u);
    MakeFolder(Host("new"), "NEW");
    WriteHost(Host("new/F1"), Pattern(200, 101));
    WriteText(Host("new/F1.INF"), AdfsLine("SAME", 0, 0, 200, "WR") + "\n");
    WriteHost(Host("new/F2"), Pattern(200, 102));
    WriteText(Host("new/F2.INF"), AdfsLine("OTHER", 0, 0, 200, "WR") + "\n");
    WriteHost(Host("new/F3"), Pattern(200, 103));
    WriteText(Host("new/F3.INF"), AdfsLine("SAME", 0x33, 0, 200, "WR") + "\n");
    WriteHost(Host("new/F4"), Pattern(200, 104));
    const auto compactions = Module6::CompactionCount();
    EXPECT_FALSE(Module2::ImportFile(2, Host("new")));
    EXPECT_EQ(Module6::CompactionCount(), compactions);
    EXPECT_EQ(FileBytes("$.NEW.SAME"), Pattern(200, 101));
    EXPECT_EQ(Item("$.NEW.SAME").load, 0u);
    EXPECT_EQ(FileBytes("$.NEW.SAME~2"), Pattern(200, 103));
    EXPECT_EQ(Item("$.NEW.SAME~2").load, 0x33u);
    EXPECT_EQ(FileBytes("$.NEW.OTHER"), Pattern(200, 102));
    EXPECT_EQ(FileBytes("$.NEW.F4"), Pattern(200, 104));
    EXPECT_EQ(FileBytes("$.Q.F78"), Pattern(200, 78));
    EXPECT_THAT(host.messages, ElementsAre("Files Renamed On Import : new/F3 (SAME~2)"));
}

// Folder side files are read in the forms a file's are, the blank-separated
// one included; a file never takes the side file of a folder beside it.
TEST_F(ImportDirectoryTest, AFoldersSideFileInTheBlankSeparatedFormNamesIt) {
    Load(ImageBuilder(640));
    std::filesystem::create_directories(Host("HOST"));
    WriteText(Host("HOST.inf"), "$.HOST 0 0 0 DLR\n");
    std::filesystem::create_directories(Host("HOST/game"));
    WriteText(Host("HOST/game.inf"), "$.LEVELS FFFF0000 FFFF0000\n");
    WriteHost(Host("HOST/GAME"), Pattern(20, 1));
    EXPECT_FALSE(Module2::ImportFile(2, Host("HOST")));
    EXPECT_THAT(Paths(), ElementsAre("$.HOST", "$.HOST.GAME", "$.HOST.LEVELS"));
    EXPECT_EQ(Item("$.HOST.GAME").attrs, "WR");
    EXPECT_EQ(Item("$.HOST.GAME").load, 0u);
    EXPECT_EQ(FileBytes("$.HOST.GAME"), Pattern(20, 1));
    EXPECT_EQ(Item("$.HOST.LEVELS").attrs, "DWR");
    EXPECT_THAT(host.messages, IsEmpty());
}

}  // namespace
