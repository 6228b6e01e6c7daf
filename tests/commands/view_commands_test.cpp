/*
 * Drives the view commands from menu items, contextual-menu texts and direct calls, and records
 * which windows they would open. A command for a text view ends in the callback given to
 * ViewCommands, which receives the kind number, while Teletext and the screen modes go to an
 * opener registered by item name. What a command acts on comes from the globals
 * Module1::mSelectedItem and Module1::mSelectedNode, so each test sets them before the call that
 * depends on them. Producers and openers must be registered before ViewCommands::Register, which
 * attaches handlers to the items that have one. The last test loads a small real image and checks
 * the bytes and sectors picked for a selected row.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/main_menu.h"
#include "commands/view_commands.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "viewer/view_kinds.h"

namespace {

// A file list of fixed rows: FileName, Attr, Seq, Load, Exec, Size, Sector.
using ListRow = std::vector<std::string>;

// The rows are held through a shared pointer captured by both callbacks, so they live as long as
// any copy of the returned access object. A row outside the list reads as an empty text. The
// column is not range-checked, so each row passed in has all seven cells, blank ones included.
app::FileListAccess ListOf(std::vector<ListRow> rows) {
    auto shared = std::make_shared<std::vector<ListRow>>(std::move(rows));
    app::FileListAccess list;
    list.rowCount = [shared] { return static_cast<std::int64_t>(shared->size()); };
    list.cellText = [shared](std::int64_t row, int column) -> std::string {
        if (row < 0 || row >= static_cast<std::int64_t>(shared->size())) return {};
        return (*shared)[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    };
    return list;
}

// Keeps the process-wide producers, openers and menu from leaking between tests, and collects what
// the fake windows were asked for.
class ViewCommandsTest : public ::testing::Test {
protected:
    // Starts from empty registries whatever ran before in the same process; the handler counts
    // below depend on it.
    void SetUp() override {
        viewer::ResetProducers();
        commands::ResetWindowOpeners();
        app::ResetMainMenu();
    }
    // The fake openers capture this fixture, so they have to be dropped before it is destroyed.
    void TearDown() override {
        viewer::ResetProducers();
        commands::ResetWindowOpeners();
        app::ResetMainMenu();
    }
    // Every kind a fake producer, every other window a fake opener, each
    // recording what it was asked for.
    void RegisterEverything() {
        // Kind 13 is left out because no item in these tests uses it. These 14 kinds and the 6
        // openers below make up the 20 handlers that Register is expected to report.
        for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14})
            viewer::RegisterProducer(kind, [](const viewer::ViewSubject&, viewer::ViewSink&) {});
        for (const char* item : {"FileViewAsTeletext", "ViewAsModeMode0", "ViewAsModeMode1", "ViewAsModeMode2",
                                 "ViewAsModeMode4", "ViewAsModeMode5"})
            commands::RegisterWindowOpener(item, [this, item] { windows.push_back(item); });
    }

    FakeHost host;
    std::vector<int> textViews;       // kinds of the text view windows opened
    std::vector<std::string> windows;  // other windows opened, by item
};

}  // namespace

TEST_F(ViewCommandsTest, every_item_opens_its_window_with_its_kind) {
    RegisterEverything();
    app::MainMenu& menu = app::frmMainMenu();
    commands::ViewCommands views(ListOf({{"PROG", "WR", "(01)", "00001900", "00008023", "00000100", "000007"}}),
                                 [this](int kind) { textViews.push_back(kind); });
    // Register returns the number of handlers it attached: 14 text views plus 6 other windows.
    EXPECT_EQ(views.Register(menu), 20);

    const std::map<std::string, int> kinds{
        {"FileViewAsText", 0},         {"FileViewAsBasic", 2},       {"FileDisassembleFile", 12},
        {"FileViewAsHex", 1},          {"FileViewAsWordwise", 14},   {"FileViewAsCAT", 4},
        {"FileViewAsCATALL", 5},       {"FileViewAsEX", 6},          {"FileViewAsEXALL", 7},
        {"DirectoryViewAsCAT", 8},     {"DirectoryViewAsCATALL", 9}, {"DirectoryViewAsEX", 10},
        {"DirectoryViewAsEXALL", 11},  {"DiscViewFreeSpaceMap", 3},
    };
    // Both a row and a tree directory are selected, so File and Directory items alike have
    // something to act on.
    Module1::mSelectedItem = 0;
    Module1::mSelectedNode = 2;
    for (const auto& [item, kind] : kinds) {
        // Cleared on each pass, so the comparison below also catches an item that opens two
        // windows or the window of the item before.
        textViews.clear();
        ASSERT_TRUE(menu.HasHandler(item + "_Action")) << item;
        menu.Bar().SetEnabled(*menu.Bar().FindByName(item), true);  // as menu enabling does for the row
        EXPECT_EQ(menu.Choose(item), std::optional<bool>(false)) << item;  // not claimed as handled
        EXPECT_EQ(textViews, std::vector<int>{kind}) << item;
    }
    for (const char* item : {"FileViewAsTeletext", "ViewAsModeMode0", "ViewAsModeMode1", "ViewAsModeMode2",
                             "ViewAsModeMode4", "ViewAsModeMode5"}) {
        // Both records are cleared, because an opener item must reach its opener without opening a
        // text view as well.
        windows.clear();
        textViews.clear();
        menu.Bar().SetEnabled(*menu.Bar().FindByName(item), true);
        EXPECT_EQ(menu.Choose(item), std::optional<bool>(false)) << item;
        EXPECT_EQ(windows, std::vector<std::string>{item});
        EXPECT_TRUE(textViews.empty());
    }
}

// Two producers and one opener give three handlers. An item left without a handler must also be
// inactive in the menu, so the user cannot choose a view that nothing can show.
TEST_F(ViewCommandsTest, items_without_a_producer_or_opener_get_no_handler) {
    viewer::RegisterProducer(viewer::kViewText, [](const viewer::ViewSubject&, viewer::ViewSink&) {});
    viewer::RegisterProducer(viewer::kViewFreeSpaceMap, [](const viewer::ViewSubject&, viewer::ViewSink&) {});
    commands::RegisterWindowOpener("ViewAsModeMode2", [] {});
    app::MainMenu& menu = app::frmMainMenu();
    commands::ViewCommands views(ListOf({}), [this](int kind) { textViews.push_back(kind); });
    EXPECT_EQ(views.Register(menu), 3);
    EXPECT_TRUE(menu.HasHandler("FileViewAsText_Action"));
    EXPECT_TRUE(menu.HasHandler("DiscViewFreeSpaceMap_Action"));
    EXPECT_TRUE(menu.HasHandler("ViewAsModeMode2_Action"));
    for (const char* item : {"FileViewAsBasic", "FileViewAsHex", "FileDisassembleFile", "FileViewAsWordwise",
                             "FileViewAsTeletext", "ViewAsModeMode0", "FileViewAsCAT", "DirectoryViewAsEXALL"}) {
        EXPECT_FALSE(menu.HasHandler(std::string(item) + "_Action")) << item;
        EXPECT_FALSE(menu.IsActive(*menu.Bar().FindByName(item))) << item;
    }
}

// Calls the commands directly, without registering them in a menu, so the selection checks in the
// commands themselves are what is tested.
TEST_F(ViewCommandsTest, selection_tests) {
    RegisterEverything();
    commands::ViewCommands views(ListOf({}), [this](int kind) { textViews.push_back(kind); });
    Module1::mSelectedItem = -1;  // an empty directory in the list
    Module1::mSelectedNode = 2;
    // The expected kinds are in table order: the four Directory listings 8 to 11, then the
    // free-space map 3. The file views and screen modes are skipped because no row is selected.
    for (const auto& c : commands::ViewCommandTable()) views.Open(c);
    // Only the Directory listings and the free-space map open.
    EXPECT_EQ(textViews, (std::vector<int>{8, 9, 10, 11, 3}));
    EXPECT_TRUE(windows.empty());

    textViews.clear();
    // With no directory selected in the tree, a Directory command does nothing.
    Module1::mSelectedNode = -1;
    views.mnuDirectoryViewAsCAT();
    EXPECT_TRUE(textViews.empty());
    // Twice on the same row: two windows.
    Module1::mSelectedItem = 0;
    // The list has no rows here, yet the view opens: the command goes by mSelectedItem and leaves
    // the row count alone.
    views.mnuFileViewAsHex();
    views.mnuFileViewAsHex();
    EXPECT_EQ(textViews, (std::vector<int>{1, 1}));
}

// The same text can stand for different items in the two menus, and the flag chooses between them:
// "View As *CAT" gives kind 4 for the list and kind 8 for the tree. A text that the chosen menu
// does not have returns false and opens nothing, as "Mode 4" does for the tree.
TEST_F(ViewCommandsTest, contextual_menus_dispatch_by_text) {
    RegisterEverything();
    commands::ViewCommands views(ListOf({}), [this](int kind) { textViews.push_back(kind); });
    Module1::mSelectedItem = 0;
    Module1::mSelectedNode = 2;
    EXPECT_TRUE(views.OpenByText("View As *CAT", false));
    EXPECT_TRUE(views.OpenByText("View As *CAT", true));
    EXPECT_TRUE(views.OpenByText("Mode 4", false));
    EXPECT_FALSE(views.OpenByText("Mode 4", true));
    EXPECT_FALSE(views.OpenByText("View As Mode", false));
    EXPECT_EQ(textViews, (std::vector<int>{4, 8}));
    EXPECT_EQ(windows, std::vector<std::string>{"ViewAsModeMode4"});
    viewer::ResetProducers();  // a view nobody can produce is not opened
    EXPECT_FALSE(views.OpenByText("View As Text", false));
    EXPECT_EQ(textViews, (std::vector<int>{4, 8}));
}

TEST_F(ViewCommandsTest, subject_is_the_selected_row_with_its_bytes) {
    TempDir dir;
    testsupport::ImageBuilder img(640);
    std::vector<std::uint8_t> text{'H', 'I', '\r'};
    img.AddFile("$", {.name = "NOTE", .load = 0x1900, .exec = 0x8023, .bytes = text});
    img.AddDirectory("$", "SUB");
    const auto path = dir / "disc.adf";
    testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Adf);
    // 40 * 1 * 16 is the 640 sectors the image was built with.
    Module2::LoadDisc_ADF(path, 40, 1, 16);

    // The builder decides where the entries go, so their sectors are looked up from the root
    // directory at sector 2 and not written out as constants.
    const std::int64_t noteSector = Module2::GetSector(2, "NOTE");
    const std::int64_t subSector = Module2::GetSector(2, "SUB");
    char cell[16];
    // The cells hold sectors as six upper-case hex digits. The buffer is used twice, so the first
    // text is copied into a string before the second number overwrites it.
    std::snprintf(cell, sizeof cell, "%06llX", static_cast<unsigned long long>(noteSector));
    const std::string noteCell = cell;
    std::snprintf(cell, sizeof cell, "%06llX", static_cast<unsigned long long>(subSector));
    const std::string subCell = cell;
    // A directory row carries its start sector in the Load column and leaves the later cells
    // blank, unlike a file row. The third row claims a size and a sector far beyond the 640 on the
    // disc.
    const auto list = ListOf({{"NOTE", "WR", "(00)", "00001900", "00008023", "00000003", noteCell},
                              {"SUB", "DLR", "(00)", subCell, "", "", ""},
                              {"HUGE", "WR", "(00)", "0", "0", "FFFFFFFF", "FFFFFF"}});

    Module1::mSelectedItem = 0;
    viewer::ViewSubject s = commands::SelectedSubject(viewer::kViewText, list);
    EXPECT_EQ(s.name, "NOTE");
    EXPECT_EQ(s.bytes, text);
    EXPECT_EQ(s.load, 0x1900u);
    EXPECT_EQ(s.exec, 0x8023u);
    // Besides the file's three bytes the subject carries the four disc bytes that follow it, which
    // a disassembly needs when its last instruction runs past the end.
    EXPECT_EQ(s.after.size(), 4u);

    // The hex dump of a directory row: its five sectors from the "Load" cell.
    Module1::mSelectedItem = 1;
    s = commands::SelectedSubject(viewer::kViewHex, list);
    ASSERT_EQ(s.bytes.size(), 1280u);
    // Byte 0 is skipped because an ADFS directory begins with a sequence number and has its "Hugo"
    // mark in bytes 1 to 4.
    EXPECT_EQ(std::string(s.bytes.begin() + 1, s.bytes.begin() + 5), "Hugo");
    // The text view of the same row has no such rule: empty cells read as 0.
    EXPECT_TRUE(commands::SelectedSubject(viewer::kViewText, list).bytes.empty());
    // A listing of the row's directory, and of the tree's.
    s = commands::SelectedSubject(viewer::kViewCatAllOfRow, list);
    EXPECT_EQ(s.startSector, subSector);
    EXPECT_EQ(s.name, "SUB");
    // The SUB row is still selected, so getting "$" at sector 2 shows that a tree listing takes
    // its directory from mSelectedNode.
    Module1::mSelectedNode = 2;
    s = commands::SelectedSubject(viewer::kViewExAllOfTree, list);
    EXPECT_EQ(s.startSector, 2);
    EXPECT_EQ(s.name, "$");

    // A corrupt row never reads outside the disc.
    Module1::mSelectedItem = 2;
    s = commands::SelectedSubject(viewer::kViewHex, list);
    EXPECT_TRUE(s.bytes.empty());
    EXPECT_TRUE(s.after.empty());
}
