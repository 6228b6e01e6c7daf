// The main menu bar against the menus as designed: every item's place, name,
// text, shortcut, auto-enabled flag, index and check-item kind, in display order.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "disc/host_services.h"
#include "disc/module1.h"

namespace {

// One row per item, in display order (depth first). "path" names the item's
// ancestors from the bar, joined by "/"; kind: T title, S submenu, I item,
// - separator, C check item, Q quit item.
struct Row {
    // Leaves out the item's own name and is empty for a menu title. Mode 0, for example, has
    // "FileMenu/FileViewAsMode".
    const char* path;
    // Must be unique in the whole bar, separators included, because handlers and FindByName go by
    // the name alone. Hence UntitledSeparator, UntitledSeparator0 and so on.
    const char* name;
    // Texts may repeat where names may not: "Drive 0" stands in four submenus.
    const char* text;
    // Written with the Mac modifiers, as the menu stores it; app::PortableShortcut turns it into
    // the Linux form. Empty means no shortcut.
    const char* shortcut;
    // An item with N stays disabled until menu enabling switches it on for the selected row or the
    // trace state.
    bool autoEnabled;
    // 0 is a real index and differs from none; CFCardMenu and FileViewAsTeletext have it.
    int index;  // -1: none
    // Compared with the result of KindOf, so a new letter needs a branch there too.
    char kind;
};

// One-letter names keep the flag column narrow, so that the rows read as a table.
constexpr bool Y = true, N = false;

// Row i is compared with the i-th item that ForEach visits, so the order counts as much as the
// content. A submenu's children follow it directly, before its next sibling: the rows under
// DiscNewDiscImage come ahead of DiscSaveDiscImage. A new menu item needs its row at the same
// place.
const std::vector<Row> kExpected = {
    {"", "DiscMenu", "Disc", "", Y, -1, 'T'},
    {"DiscMenu", "DiscOpenDiscImage", "Open Disc Image...", "Cmd+O", Y, -1, 'I'},
    {"DiscMenu", "DiscNewDiscImage", "New Disc Image", "", Y, -1, 'S'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImageTrackDSD640Kadl", "80 Track DSD (640K .adl)", "Cmd+D", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImageTrackSSD320Kadf", "80 Track SSD (320K .adf)", "Cmd+Shift+D", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImageTrackSSD160Kadf", "40 Track SSD (160K .adf)", "Cmd+Option+D", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "UntitledSeparator", "-", "", Y, -1, '-'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage1MBHardDisc", "1MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage2MBHardDisc", "2MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage4MBHardDisc", "4MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage8MBHardDisc", "8MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage16MBHardDisc", "16MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage32MBHardDisc", "32MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu/DiscNewDiscImage", "NewDiscImage64MBHardDisc", "64MB Hard Disc", "", Y, -1, 'I'},
    {"DiscMenu", "DiscSaveDiscImage", "Save Disc Image", "Cmd+S", Y, -1, 'I'},
    {"DiscMenu", "DiscSaveDiscImageAs", "Save Disc Image As...", "Cmd+Shift+S", Y, -1, 'I'},
    {"DiscMenu", "DiscSetBootOptions", "Set Boot Options...", "Cmd+B", Y, -1, 'I'},
    {"DiscMenu", "DiscViewFreeSpaceMap", "View Free Space Map", "Cmd+M", Y, -1, 'I'},
    {"DiscMenu", "DiscCompactDisc", "Compact Disc", "Cmd+C", Y, -1, 'I'},
    {"DiscMenu", "DiscEXALLDrive", "*EXALL Drive", "", Y, -1, 'I'},

    {"", "CFCardMenu", "CF Card", "", Y, 0, 'T'},
    {"CFCardMenu", "CFCardOpenCFImage", "Open CF Image...", "", Y, -1, 'I'},
    {"CFCardMenu", "CFCardFormatCFCard", "Format CF Card...", "", Y, -1, 'I'},
    {"CFCardMenu", "CFCardBackupCFCard", "Backup CF Card...", "", Y, -1, 'I'},
    {"CFCardMenu", "CFCardFullBackupCFCard", "Full Backup CF Card...", "", Y, -1, 'I'},
    {"CFCardMenu", "CFCardRestoreCFCard", "Restore CF Card...", "", Y, -1, 'I'},

    {"", "DirectoryMenu", "Directory", "", Y, -1, 'T'},
    {"DirectoryMenu", "DirectoryNewDirectory", "New Directory...", "Cmd+N", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryDeleteDirectory", "Delete Directory...", "", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryRenameDirectory", "Rename Directory...", "", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryExportDirectory", "Export Directory...", "Cmd+E", Y, -1, 'I'},
    {"DirectoryMenu", "DirectorySetTitle", "Set Title...", "Cmd+T", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryViewAsCAT", "View As *CAT", "", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryViewAsCATALL", "View As *CATALL", "", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryViewAsEX", "View As *EX", "", Y, -1, 'I'},
    {"DirectoryMenu", "DirectoryViewAsEXALL", "View As *EXALL", "", Y, -1, 'I'},

    {"", "FileMenu", "&File", "", Y, -1, 'T'},
    {"FileMenu", "FileViewAsText", "View As Text", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsBasic", "View As Basic", "", N, -1, 'I'},
    {"FileMenu", "FileDisassembleFile", "Disassemble File", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsHex", "View As Hex", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsWordwise", "View As Wordwise", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsTeletext", "View As Teletext", "", N, 0, 'I'},
    {"FileMenu", "FileViewAsMode", "View As Mode", "", Y, -1, 'S'},
    {"FileMenu/FileViewAsMode", "ViewAsModeMode0", "Mode 0", "", Y, -1, 'I'},
    {"FileMenu/FileViewAsMode", "ViewAsModeMode1", "Mode 1", "", Y, -1, 'I'},
    {"FileMenu/FileViewAsMode", "ViewAsModeMode2", "Mode 2", "", Y, -1, 'I'},
    {"FileMenu/FileViewAsMode", "ViewAsModeMode4", "Mode 4", "", Y, -1, 'I'},
    {"FileMenu/FileViewAsMode", "ViewAsModeMode5", "Mode 5", "", Y, -1, 'I'},
    {"FileMenu", "FileViewAsCAT", "View As *CAT", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsCATALL", "View As *CATALL", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsEX", "View As *EX", "", N, -1, 'I'},
    {"FileMenu", "FileViewAsEXALL", "View As *EXALL", "", N, -1, 'I'},
    {"FileMenu", "FileSelectAll", "Select All", "", Y, -1, 'I'},
    {"FileMenu", "FileSetFileAttributes", "Set File Attributes...", "", Y, -1, 'I'},
    {"FileMenu", "FileSetFileAddresses", "Set File Addresses...", "", Y, -1, 'I'},
    {"FileMenu", "FileDeleteFile", "Delete File", "", Y, -1, 'I'},
    {"FileMenu", "FileRenameFile", "Rename File...", "Cmd+R", Y, -1, 'I'},
    {"FileMenu", "FileExportFile", "Export File...", "", Y, -1, 'I'},
    {"FileMenu", "FileQuit", "Quit", "Cmd+Q", Y, -1, 'Q'},

    {"", "OptionsMenu", "Options", "", Y, -1, 'T'},
    {"OptionsMenu", "OptionsDeleteLockedFiles", "Delete Locked Files", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsOverwriteLockedFiles", "Overwrite Locked Files", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsDeleteNonEmptyDirectories", "Delete Non Empty Directories", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsPadDiscImages", "Pad Disc Images", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsPlayWave", "Play Wave File On Successful XFER", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsAutoLoad", "Auto Load Image On Successful XFER", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsInterleavedDisc", "Interleaved Disc", "", Y, -1, 'C'},
    {"OptionsMenu", "OptionsViewAsToDisc", "View As ... To Disc", "", Y, -1, 'C'},

    {"", "ZARADovoMenu", "ZARA Dovo", "", Y, -1, 'T'},
    {"ZARADovoMenu", "ZARADovoSerialPort", "Serial Port", "", Y, -1, 'S'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPortSerialPort", "Serial Port...", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSerialPort", "UntitledSeparator1", "-", "", Y, -1, '-'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPort19200", "19200", "", Y, -1, 'C'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPort9600", "9600", "", Y, -1, 'C'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPort4800", "4800", "", Y, -1, 'C'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPort2400", "2400", "", Y, -1, 'C'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPort1200", "1200", "", Y, -1, 'C'},
    {"ZARADovoMenu/ZARADovoSerialPort", "UntitledSeparator2", "-", "", Y, -1, '-'},
    {"ZARADovoMenu/ZARADovoSerialPort", "SerialPortReconnect", "Reconnect", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoSendFormatProgram", "Send Format Program", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoSendBasicProgram", "Send Basic Program", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoCli", "* Command", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoReceiveDiscImage", "Receive Disc Image", "", Y, -1, 'S'},
    {"ZARADovoMenu/ZARADovoReceiveDiscImage", "ReceiveDiscImageDrive0", "Drive 0", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoReceiveDiscImage", "ReceiveDiscImageDrive1", "Drive 1", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoReceiveDiscImage", "ReceiveDiscImageDrive4", "Drive 4", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoReceiveDiscImage", "ReceiveDiscImageDrive5", "Drive 5", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoSendDiscImage", "Send Disc Image", "", Y, -1, 'S'},
    {"ZARADovoMenu/ZARADovoSendDiscImage", "SendDiscImageDrive0", "Drive 0", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSendDiscImage", "SendDiscImageDrive1", "Drive 1", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSendDiscImage", "SendDiscImageDrive4", "Drive 4", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSendDiscImage", "SendDiscImageDrive5", "Drive 5", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoReceiveDataImage", "Receive Data Image", "", Y, -1, 'S'},
    {"ZARADovoMenu/ZARADovoReceiveDataImage", "ReceiveDataImageDrive0", "Drive 0", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoReceiveDataImage", "ReceiveDataImageDrive1", "Drive 1", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoReceiveDataImage", "ReceiveDataImageDrive4", "Drive 4", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoReceiveDataImage", "ReceiveDataImageDrive5", "Drive 5", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoSendDataImage", "Send Data Image", "", Y, -1, 'S'},
    {"ZARADovoMenu/ZARADovoSendDataImage", "SendDataImageDrive0", "Drive 0", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSendDataImage", "SendDataImageDrive1", "Drive 1", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSendDataImage", "SendDataImageDrive4", "Drive 4", "", Y, -1, 'I'},
    {"ZARADovoMenu/ZARADovoSendDataImage", "SendDataImageDrive5", "Drive 5", "", Y, -1, 'I'},
    {"ZARADovoMenu", "ZARADovoTrace", "Trace", "", Y, -1, 'S'},
    {"ZARADovoMenu/ZARADovoTrace", "TraceWindow", "Window", "", N, -1, 'I'},
    {"ZARADovoMenu/ZARADovoTrace", "TraceToFile", "To File...", "", N, -1, 'I'},
    {"ZARADovoMenu", "UntitledSeparator0", "-", "", Y, -1, '-'},
    {"ZARADovoMenu", "ZARADovoCheckBeforeTransfer", "Check Before Transfer", "", Y, -1, 'C'},

    {"", "HelpMenu", "Help", "", Y, -1, 'T'},
    {"HelpMenu", "HelpAboutSectrove", "About Sectrove...", "", Y, -1, 'I'},
};

// Puts the slash between parts only: {"FileMenu", "FileViewAsMode"} gives
// "FileMenu/FileViewAsMode", and an empty list gives "", the path of a menu title.
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// The order of the tests matters. A title has children too, so the missing parent is checked
// before HasChildren; whatever matches no special kind is a plain item. A submenu that lost its
// children would come out as 'I' and fail its row.
char KindOf(const app::MenuItem& item) {
    if (!item.Parent()) return 'T';
    if (item.HasChildren()) return 'S';
    if (item.IsSeparator()) return '-';
    if (item.IsQuitItem()) return 'Q';
    if (item.IsCheckItem()) return 'C';
    return 'I';
}

// The bar is built afresh for each test, so the checks see it as constructed, before an update
// pass or a user action has changed it.
class AppMenuStructure : public ::testing::Test {
protected:
    void SetUp() override {
        Module1::ResetAll();
        host::Reset();
    }
    void TearDown() override { host::Reset(); }
    app::MainMenu menu;
};

TEST_F(AppMenuStructure, every_item_in_display_order_as_designed) {
    // Collected first so that the number of items can be checked before any row is indexed. The
    // pointers stay good because the bar is not changed in this test.
    std::vector<const app::MenuItem*> items;
    menu.Bar().ForEach([&](app::MenuItem& item) { items.push_back(&item); });
    // ASSERT rather than EXPECT: the loop uses i for both lists and would read past the end of
    // kExpected if the bar held more items.
    ASSERT_EQ(items.size(), kExpected.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Row& want = kExpected[i];
        const app::MenuItem& got = *items[i];
        // Names the expected row in each failure. When an item is out of place, the first name
        // reported is where the two orders part.
        SCOPED_TRACE(want.name);
        // PathOf ends with the item itself, while the table's path holds just the ancestors, so
        // the last part is dropped. For a title this leaves an empty path.
        auto path = app::MenuBar::PathOf(got);
        path.pop_back();
        EXPECT_EQ(Join(path), want.path);
        EXPECT_EQ(got.Name(), want.name);
        EXPECT_EQ(got.Text(), want.text);
        EXPECT_EQ(got.Shortcut(), want.shortcut);
        EXPECT_EQ(got.AutoEnabled(), want.autoEnabled);
        // Turns a missing index into the table's -1, which keeps it apart from the real index 0.
        EXPECT_EQ(got.Index().value_or(-1), want.index);
        EXPECT_EQ(KindOf(got), want.kind);
        // Visibility and check marks have no column in the table because they are the same for
        // each item of a new bar.
        EXPECT_TRUE(got.Visible());
        EXPECT_FALSE(got.Checked()) << "no check mark when the bar is built";
    }
}

TEST_F(AppMenuStructure, seven_menus_left_to_right) {
    std::vector<std::string> titles;
    // Takes the texts as stored. "&File" is the one title with a marked access key; the other keys
    // are worked out later by app::TitlesWithAccessKeys.
    for (const auto& m : menu.Bar().Menus()) titles.push_back(m->Text());
    EXPECT_EQ(titles, (std::vector<std::string>{"Disc", "CF Card", "Directory", "&File", "Options", "ZARA Dovo", "Help"}));
}

// The table has nine shortcuts in the Disc menu, three in Directory and two in File, 14 in all;
// the CF Card menu has none.
TEST_F(AppMenuStructure, fourteen_distinct_shortcuts_only_in_the_first_four_menus) {
    std::set<std::string> shortcuts;
    // Counted apart from the set, since the set merges equal entries: two items sharing a shortcut
    // would give a count of 14 but a set of 13.
    int count = 0;
    menu.Bar().ForEach([&](app::MenuItem& item) {
        // Returns from the callback for this item only; ForEach goes on with the next.
        if (item.Shortcut().empty()) return;
        ++count;
        shortcuts.insert(item.Shortcut());
        // The first part of the path is the menu title, however deep the item lies. It is copied
        // because the vector it comes from is a temporary that is gone after this line.
        const std::string top = app::MenuBar::PathOf(item).front();
        EXPECT_NE(top, "OptionsMenu");
        EXPECT_NE(top, "ZARADovoMenu");
        EXPECT_NE(top, "HelpMenu");
    });
    EXPECT_EQ(count, 14);
    EXPECT_EQ(shortcuts.size(), 14u);
}

// Find wants the complete path from the bar, one name per level, and gives null as soon as a level
// has no such child. FindByName takes a bare name and searches at any depth.
TEST_F(AppMenuStructure, lookup_goes_one_level_at_a_time) {
    EXPECT_NE(menu.Bar().Find({"ZARADovoMenu", "ZARADovoSerialPort", "SerialPort19200"}), nullptr);
    // SerialPort19200 does exist, but under ZARADovoSerialPort, so leaving that level out must
    // fail.
    EXPECT_EQ(menu.Bar().Find({"ZARADovoMenu", "SerialPort19200"}), nullptr);
    // A lone name is looked up among the menu titles.
    EXPECT_EQ(menu.Bar().Find({"SerialPort19200"}), nullptr);
    EXPECT_EQ(menu.Bar().Find({"FileMenu", "NoSuchItem"}), nullptr);
    EXPECT_NE(menu.Bar().Find({"FileMenu", "FileViewAsText"}), nullptr);
    // Stops the test if the item is not found, because the next line dereferences the result.
    ASSERT_NE(menu.Bar().FindByName("SerialPort19200"), nullptr);
    EXPECT_EQ(menu.Bar().FindByName("SerialPort19200")->Text(), "19200");
}

TEST_F(AppMenuStructure, builder_rejects_a_taken_name_or_a_missing_parent) {
    // A bar of its own, holding just the Help menu, keeps these failed additions away from the
    // fixture's menu.
    app::MenuBar bar;
    app::BuildHelpMenu(bar);
    app::MenuItemSpec again;
    again.name = "HelpAboutSectrove";
    again.text = "again";
    // HelpMenu already has an item of this name. A second one would make lookup by name and the
    // choice of a handler ambiguous, so Append throws instead of adding it.
    EXPECT_THROW(bar.Append({"HelpMenu"}, again), std::logic_error);
    app::MenuItemSpec orphan;
    orphan.name = "Orphan";
    orphan.text = "x";
    // The parent must be in the bar before its children are added, which is why a menu's title has
    // to be appended ahead of its items.
    EXPECT_THROW(bar.Append({"NoMenu"}, orphan), std::logic_error);
}

TEST_F(AppMenuStructure, the_one_bar_keeps_its_state_between_requests) {
    // The shared menu belongs to the whole process, not to the fixture, whose own menu member is
    // not used here. It is reset first to drop what earlier tests left in it, and again at the end
    // for the tests that follow.
    app::ResetMainMenu();
    app::MainMenu& first = app::frmMainMenu();
    first.SetChecked("OptionsPlayWave", true);
    // FileViewAsText starts out disabled and the check mark starts out off, so finding both set
    // later shows that the state was kept.
    first.Bar().SetEnabled(*first.Bar().FindByName("FileViewAsText"), true);
    app::MainMenu& second = app::frmMainMenu();
    // Compares addresses: the second request must hand out the same object, not an equal copy. The
    // two checks after it show that asking again did not reset it either.
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(second.IsChecked("OptionsPlayWave"));
    EXPECT_TRUE(second.Bar().FindByName("FileViewAsText")->Enabled());
    app::ResetMainMenu();
}

}  // namespace
