// Dropped host items: which pass, in what order, where they go, and the refresh.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "browser/drop_import.h"
#include "catalogue/catalogue_editors.h"
#include "catalogue/compaction.h"
#include "catalogue/import.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "support/image_builder.h"
#include "browser_fixture.h"
#include "disc/module1.h"
#include "support/fake_host.h"
#include "support/faults.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class DropImport : public ::testing::Test {
protected:
    fs::path File(const std::string& name) {
        const auto p = dir / name;
        std::ofstream(p) << name;
        return p;
    }

    // Records each import; refuses the items named in `refuse`.
    browser::Importer Recorder() {
        return [this](std::int64_t sector, const fs::path& item) {
            imported.emplace_back(sector, item.filename().string());
            return refuse.contains(item.filename().string());
        };
    }

    FakeHost host;
    TempDir dir;
    std::vector<std::pair<std::int64_t, std::string>> imported;
    std::set<std::string> refuse;
};

// A refusal does not end the drop: every item is tried, and the items refused
// and those that name no local file are named in one message at the end.
TEST_F(DropImport, ItemsGoInTheOrderOfferedAndARefusalDoesNotEndTheDrop) {
    const std::vector<fs::path> items{File("ONE"), File("TWO"), File("THREE"), File("FOUR")};
    refuse = {"TWO", "FOUR"};
    browser::ImportItems(40, items, Recorder(), {"http://example.com/a.adl", "rel.txt"});
    EXPECT_EQ(imported, (std::vector<std::pair<std::int64_t, std::string>>{
                            {40, "ONE"}, {40, "TWO"}, {40, "THREE"}, {40, "FOUR"}}));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Dropped Items Not Found : http://example.com/a.adl, rel.txt\n"
                                                      "Dropped Items Not Imported : " +
                                                      (dir / "TWO").string() + ", " + (dir / "FOUR").string()});
}

TEST_F(DropImport, OnlyRegularFilesAndRealFoldersAreImported) {
    fs::create_directory(dir / "FOLDER");
    ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0600), 0);
    fs::create_symlink(dir / "FOLDER", dir / "LINKDIR");
    fs::create_symlink(File("TARGET"), dir / "LINKFILE");
    const std::vector<fs::path> items{dir / "MISSING", dir / "FIFO", dir / "LINKDIR", dir / "FOLDER",
                                      dir / "LINKFILE", "/dev/null"};
    browser::ImportItems(2, items, Recorder());
    EXPECT_EQ(imported, (std::vector<std::pair<std::int64_t, std::string>>{{2, "FOLDER"}, {2, "LINKFILE"}}));
}

TEST_F(DropImport, TreeTargetIsTheRowUnderThePointerOrTheSelectedRow) {
    const std::vector<std::int64_t> sectors{2, 7, 12, 17, 22};
    const browser::TreeRowsAccess tree{[&] { return static_cast<std::int64_t>(sectors.size()); },
                                       [&](std::int64_t row) { return sectors.at(static_cast<std::size_t>(row)); }};
    struct Row { std::int64_t dropRow, selectedNode, wantTarget, wantDropRow; };
    const Row rows[] = {
        {4, 1, 22, 4},    // the row last seen under the pointer
        {0, 3, 2, 0},     // before the pointer moved over the tree: row 0, the root
        {-1, 3, 17, 3},   // no row under the pointer: the selected row, kept afterwards
        {-1, -1, -1, -1}, // neither: nothing
        {9, 1, -1, 9},    // a row the tree no longer holds is never read
        {-1, 5, -1, 5},
    };
    for (const Row& r : rows) {
        Module1::gDropRow = r.dropRow;
        Module1::gSelectedNode = r.selectedNode;
        EXPECT_EQ(browser::TreeDropTarget(tree), r.wantTarget) << r.dropRow << "/" << r.selectedNode;
        EXPECT_EQ(Module1::gDropRow, r.wantDropRow) << r.dropRow << "/" << r.selectedNode;
    }
}

TEST_F(DropImport, ListTargetIsTheListedDirectory) {
    Module1::mSelectedNode = 2;
    EXPECT_EQ(browser::ListDropTarget(), 2);
    Module1::mSelectedNode = 0;
    EXPECT_EQ(browser::ListDropTarget(), -1);
    Module1::mSelectedNode = -5;
    EXPECT_EQ(browser::ListDropTarget(), -1);
}

TEST_F(DropImport, ADropWithoutTargetImportsNothingAndStartsNoRefresh) {
    const std::vector<fs::path> items{File("ONE")};
    EXPECT_FALSE(browser::DropInto(-1, items, Recorder()));
    EXPECT_TRUE(imported.empty());
    refuse = {"ONE"};
    EXPECT_TRUE(browser::DropInto(7, items, Recorder())) << "a refused import still refreshes";
}

TEST_F(DropImport, RefreshRebuildsTheTreeOnlyWhenAnImportAskedForIt) {
    browsertest::FakeDisplay display;
    Module1::gRebuildTree = false;
    Module1::mSelectedNode = 40;
    browser::RefreshAfterDrop(display);
    EXPECT_EQ(display.rebuilds, 0);
    EXPECT_EQ(display.refills, 1);
    EXPECT_EQ(Module1::mSelectedNode, 40);

    Module1::gRebuildTree = true;
    browser::RefreshAfterDrop(display);
    EXPECT_EQ(display.rebuilds, 1);
    EXPECT_EQ(display.refills, 2) << "listed once more, by the rebuild alone";
    EXPECT_EQ(Module1::mSelectedNode, 2) << "after a rebuild the root is listed";
    EXPECT_FALSE(Module1::gRebuildTree);
}

}  // namespace

namespace {

TEST_F(DropImport, ACompactionDuringTheDropMovesTheTargetAndTheListedDirectory) {
    // "A" sits before the directory "D"; once "A" is gone a compaction moves "D".
    testsupport::ImageBuilder img(1280);
    img.AddFile("$", {.name = "A", .bytes = std::vector<std::uint8_t>(2000, 1)});
    const std::int64_t d = img.AddDirectory("$", "D");
    const auto path = dir / "disc.adf";
    testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Adf);
    Module2::LoadDisc_ADF(path, 80, 1, 16);
    ASSERT_FALSE(Module2::DeleteFile(2, "A", false, true));
    Module1::mSelectedNode = d;
    Module1::gRebuildTree = false;

    const std::vector<fs::path> items{File("ONE"), File("TWO")};
    browser::ImportItems(d, items, [&](std::int64_t sector, const fs::path& item) {
        imported.emplace_back(sector, item.filename().string());
        if (imported.size() == 1) Module6::Compact();
        return false;
    });
    const std::int64_t moved = Module2::GetSector(2, "D");
    ASSERT_NE(moved, d);
    EXPECT_EQ(imported[1].first, moved) << "the second item follows the directory";
    EXPECT_EQ(Module1::mSelectedNode, moved);
    EXPECT_TRUE(Module1::gRebuildTree);
}

}  // namespace

namespace {

// Drops through the real import: files, folders with and without side files.
class RealDrop : public DropImport {
protected:
    void SetUp() override {
        testsupport::ImageBuilder img(1280);
        const auto path = dir / "disc.adf";
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Adf);
        ASSERT_TRUE(Module2::LoadDisc_ADF(path, 80, 1, 16));
        Module1::gDirty = false;
    }
    fs::path Folder(const std::string& name, const std::string& adfsName) {
        fs::create_directory(dir / name);
        std::ofstream(dir / name / "INSIDE") << "inside " << name;
        if (!adfsName.empty()) std::ofstream(dir / (name + ".INF")) << adfsName << std::string(11 - adfsName.size(), ' ') << "DLR\n";
        return dir / name;
    }
    static std::vector<std::string> Root() {
        std::vector<std::string> names;
        for (int slot = 0; slot < 47; ++slot) {
            const std::string n = Module2::GetName(2, slot);
            if (n.empty()) break;
            names.push_back(n);
        }
        return names;
    }
};

// A dropped folder without a side file is passed over, the rest of the drop
// goes on, and one message at the end names what was passed over.
TEST_F(RealDrop, FoldersWithoutSideFilesArePassedOverAndNamedOnce) {
    const std::vector<fs::path> items{File("AFILE"), Folder("bare", ""), Folder("games", "GAMES"), File("BFILE"),
                                      Folder("plain", ""), File("CFILE")};
    browser::ImportItems(2, items, Module2::ImportFile);
    EXPECT_EQ(Root(), (std::vector<std::string>{"AFILE", "BFILE", "CFILE", "GAMES"}));
    EXPECT_EQ(Module2::GetName(Module2::GetSector(2, "GAMES"), 0), "INSIDE");
    EXPECT_EQ(host.messages, std::vector<std::string>{"Folders Without Side Files Passed Over : bare, plain"});
    EXPECT_TRUE(Module1::gDirty);
}

// Items that cannot be found (a relative path, a path to nothing, a link to
// nothing) are named in the one message at the drop's end, after the folders
// passed over; the items around them are imported.
TEST_F(RealDrop, ItemsThatCannotBeFoundAreNamedInTheOneMessage) {
    fs::create_symlink(dir / "NOWHERE", dir / "DANGLING");
    const std::vector<fs::path> items{File("AFILE"), "notes.txt", Folder("bare", ""), dir / "GONE", File("BFILE"),
                                      dir / "DANGLING"};
    browser::ImportItems(2, items, Module2::ImportFile);
    EXPECT_EQ(Root(), (std::vector<std::string>{"AFILE", "BFILE"}));
    EXPECT_EQ(host.messages, std::vector<std::string>{"Folders Without Side Files Passed Over : bare\n"
                                                      "Dropped Items Not Found : notes.txt, " +
                                                      (dir / "GONE").string() + ", " + (dir / "DANGLING").string()});
}

// With a file D on the disc, a host file whose side file puts it into D is
// refused by its own host name, and the item after it is imported.
TEST_F(RealDrop, AFileRefusedAsItsDirectoryIsAFileIsNamedAndTheRestArrive) {
    Module2::ImportFile(2, File("D"));
    host.messages.clear();
    const fs::path game = File("game");
    std::ofstream(dir / "game.inf") << "D.FILE     000000 000000 000004  \n";
    browser::ImportItems(2, {game, File("Y")}, Module2::ImportFile);
    EXPECT_EQ(Root(), (std::vector<std::string>{"D", "Y"}));
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Cannot Import Into A File : game",
                                                       "Dropped Items Not Imported : " + game.string()}));
}

// Side files come from one listing of the folder the items lie in, not one
// listing per dropped file; the map is written once the drop ends.
TEST_F(RealDrop, TheFolderIsListedOnceForAllItsItems) {
    std::vector<fs::path> items;
    for (int k = 0; k < 12; ++k) {
        const std::string name = "F" + std::to_string(k);
        items.push_back(File(name));
        std::ofstream(dir / (name + ".inf")) << "$." << name << " 1900 8023\n";  // found ignoring case
    }
    const auto folder = fs::weakly_canonical(dir.path());
    int listings = 0;
    posix_io::SetFaultHook([&](posix_io::Op op, int fd) {
        if (op == posix_io::Op::kRead && testsupport::PathOfDescriptor(fd) == folder) ++listings;
        return false;
    });
    browser::ImportItems(2, items, Module2::ImportFile);
    posix_io::SetFaultHook({});
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(Root().size(), 12u);
    EXPECT_EQ(Module2::Read32(2 * 256 + 5 + 26 * Module2::GetPos(2, "F7") + 10), 0x1900u);
    EXPECT_TRUE(host.messages.empty());
}

}  // namespace
