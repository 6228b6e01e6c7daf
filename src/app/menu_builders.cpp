// The seven menus of the main menu bar, item by item in display order. Each item
// is appended to its parent, found by name from the bar, so a parent always
// stands before its items.
#include <optional>

#include "app/main_menu.h"
#include "app/options.h"

namespace app {

namespace {

// A title: auto-enabled, no shortcut, no handler.
MenuItemSpec Title(const char* name, const char* text, std::optional<int> index = std::nullopt) {
    // Sets only name, text and index; every other field keeps the default of MenuItemSpec.
    MenuItemSpec s;
    s.name = name;
    s.text = text;
    s.index = index;
    return s;
}

// Serves commands and submenus alike: an item becomes a submenu when others are appended beneath
// it. Pass autoEnabled as false for an item whose state EnableMenuItems sets.
MenuItemSpec Item(const char* name, const char* text, const char* shortcut = "", bool autoEnabled = true) {
    MenuItemSpec s;
    s.name = name;
    s.text = text;
    s.shortcut = shortcut;
    s.autoEnabled = autoEnabled;
    return s;
}

MenuItemSpec CheckItem(const char* name, const char* text) {
    MenuItemSpec s = Item(name, text);
    s.checkItem = true;
    return s;
}

// A separator is an item whose text is "-". It still needs a name, and the builders give each one
// a different name, since lookups in the bar go by name.
MenuItemSpec Separator(const char* name) { return Item(name, "-"); }

}  // namespace

void BuildDiscMenu(MenuBar& bar) {
    bar.AppendMenu(Title("DiscMenu", "Disc"));
    bar.Append({"DiscMenu"}, Item("DiscOpenDiscImage", "Open Disc Image...", "Cmd+O"));
    bar.Append({"DiscMenu"}, Item("DiscNewDiscImage", "New Disc Image"));
    // The path of names from the bar down to the submenu, reused for each of its items. The
    // elements are spelled as string_view because auto would otherwise deduce a list of const
    // char*.
    const auto inNew = {std::string_view("DiscMenu"), std::string_view("DiscNewDiscImage")};
    // An item's name also decides its handler: this one leads to
    // "NewDiscImageTrackDSD640Kadl_Action". Renaming an item here without renaming its
    // registration leaves the command unavailable, whereas the text can change freely.
    bar.Append(inNew, Item("NewDiscImageTrackDSD640Kadl", "80 Track DSD (640K .adl)", "Cmd+D"));
    bar.Append(inNew, Item("NewDiscImageTrackSSD320Kadf", "80 Track SSD (320K .adf)", "Cmd+Shift+D"));
    bar.Append(inNew, Item("NewDiscImageTrackSSD160Kadf", "40 Track SSD (160K .adf)", "Cmd+Option+D"));
    bar.Append(inNew, Separator("UntitledSeparator"));
    bar.Append(inNew, Item("NewDiscImage1MBHardDisc", "1MB Hard Disc"));
    bar.Append(inNew, Item("NewDiscImage2MBHardDisc", "2MB Hard Disc"));
    bar.Append(inNew, Item("NewDiscImage4MBHardDisc", "4MB Hard Disc"));
    bar.Append(inNew, Item("NewDiscImage8MBHardDisc", "8MB Hard Disc"));
    bar.Append(inNew, Item("NewDiscImage16MBHardDisc", "16MB Hard Disc"));
    bar.Append(inNew, Item("NewDiscImage32MBHardDisc", "32MB Hard Disc"));
    bar.Append(inNew, Item("NewDiscImage64MBHardDisc", "64MB Hard Disc"));
    bar.Append({"DiscMenu"}, Item("DiscSaveDiscImage", "Save Disc Image", "Cmd+S"));
    bar.Append({"DiscMenu"}, Item("DiscSaveDiscImageAs", "Save Disc Image As...", "Cmd+Shift+S"));
    bar.Append({"DiscMenu"}, Item("DiscSetBootOptions", "Set Boot Options...", "Cmd+B"));
    bar.Append({"DiscMenu"}, Item("DiscViewFreeSpaceMap", "View Free Space Map", "Cmd+M"));
    bar.Append({"DiscMenu"}, Item("DiscCompactDisc", "Compact Disc", "Cmd+C"));
    bar.Append({"DiscMenu"}, Item("DiscEXALLDrive", "*EXALL Drive"));
}

void BuildCFCardMenu(MenuBar& bar) {
    // Carries index 0, unlike the other titles. A title leads to no command, so Choose does not
    // hand this index to a handler.
    bar.AppendMenu(Title("CFCardMenu", "CF Card", 0));
    bar.Append({"CFCardMenu"}, Item("CFCardOpenCFImage", "Open CF Image..."));
    bar.Append({"CFCardMenu"}, Item("CFCardFormatCFCard", "Format CF Card..."));
    bar.Append({"CFCardMenu"}, Item("CFCardBackupCFCard", "Backup CF Card..."));
    bar.Append({"CFCardMenu"}, Item("CFCardFullBackupCFCard", "Full Backup CF Card..."));
    bar.Append({"CFCardMenu"}, Item("CFCardRestoreCFCard", "Restore CF Card..."));
}

void BuildDirectoryMenu(MenuBar& bar) {
    bar.AppendMenu(Title("DirectoryMenu", "Directory"));
    bar.Append({"DirectoryMenu"}, Item("DirectoryNewDirectory", "New Directory...", "Cmd+N"));
    bar.Append({"DirectoryMenu"}, Item("DirectoryDeleteDirectory", "Delete Directory..."));
    bar.Append({"DirectoryMenu"}, Item("DirectoryRenameDirectory", "Rename Directory..."));
    bar.Append({"DirectoryMenu"}, Item("DirectoryExportDirectory", "Export Directory...", "Cmd+E"));
    bar.Append({"DirectoryMenu"}, Item("DirectorySetTitle", "Set Title...", "Cmd+T"));
    // These four show the same texts as items of the File menu but have names of their own, and so
    // handlers of their own. They keep automatic enabling, while the File menu's follow the
    // selected row.
    bar.Append({"DirectoryMenu"}, Item("DirectoryViewAsCAT", "View As *CAT"));
    bar.Append({"DirectoryMenu"}, Item("DirectoryViewAsCATALL", "View As *CATALL"));
    bar.Append({"DirectoryMenu"}, Item("DirectoryViewAsEX", "View As *EX"));
    bar.Append({"DirectoryMenu"}, Item("DirectoryViewAsEXALL", "View As *EXALL"));
}

void BuildFileMenu(MenuBar& bar) {
    // Goes in as the autoEnabled argument. EnableMenuItems looks these items up by name under
    // FileMenu and silently skips a name it does not find, so a rename here has to be made in its
    // lists too.
    constexpr bool kGoverned = false;  // enabled by the application object from the selected row
    bar.AppendMenu(Title("FileMenu", "&File"));
    bar.Append({"FileMenu"}, Item("FileViewAsText", "View As Text", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileViewAsBasic", "View As Basic", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileDisassembleFile", "Disassemble File", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileViewAsHex", "View As Hex", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileViewAsWordwise", "View As Wordwise", "", kGoverned));
    // Built in a variable because Item takes no index.
    MenuItemSpec teletext = Item("FileViewAsTeletext", "View As Teletext", "", kGoverned);
    teletext.index = 0;
    bar.Append({"FileMenu"}, teletext);
    bar.Append({"FileMenu"}, Item("FileViewAsMode", "View As Mode"));
    const auto inMode = {std::string_view("FileMenu"), std::string_view("FileViewAsMode")};
    // No index is set on the mode items, so the name alone tells them apart: ViewAsModeMode4 leads
    // to "ViewAsModeMode4_Action", whose handler has to know its own mode.
    bar.Append(inMode, Item("ViewAsModeMode0", "Mode 0"));
    bar.Append(inMode, Item("ViewAsModeMode1", "Mode 1"));
    bar.Append(inMode, Item("ViewAsModeMode2", "Mode 2"));
    bar.Append(inMode, Item("ViewAsModeMode4", "Mode 4"));
    bar.Append(inMode, Item("ViewAsModeMode5", "Mode 5"));
    bar.Append({"FileMenu"}, Item("FileViewAsCAT", "View As *CAT", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileViewAsCATALL", "View As *CATALL", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileViewAsEX", "View As *EX", "", kGoverned));
    bar.Append({"FileMenu"}, Item("FileViewAsEXALL", "View As *EXALL", "", kGoverned));
    // From here down EnableMenuItems does not touch the items, whether a file or a directory row
    // is selected.
    bar.Append({"FileMenu"}, Item("FileSelectAll", "Select All"));
    bar.Append({"FileMenu"}, Item("FileSetFileAttributes", "Set File Attributes..."));
    bar.Append({"FileMenu"}, Item("FileSetFileAddresses", "Set File Addresses..."));
    bar.Append({"FileMenu"}, Item("FileDeleteFile", "Delete File"));
    bar.Append({"FileMenu"}, Item("FileRenameFile", "Rename File...", "Cmd+R"));
    bar.Append({"FileMenu"}, Item("FileExportFile", "Export File..."));
    MenuItemSpec quit = Item("FileQuit", "Quit", "Cmd+Q");
    // With this flag CommandAvailable accepts the item without looking for a handler.
    quit.quitItem = true;
    bar.Append({"FileMenu"}, quit);
}

void BuildOptionsMenu(MenuBar& bar) {
    bar.AppendMenu(Title("OptionsMenu", "Options"));
    for (const OptionItem& option : kOptionItems) {
        // The option table also serves the ZARA Dovo menu, so entries naming another menu are
        // passed over. The items that remain stand in table order. Comparing with a string_view
        // compares the characters, not addresses.
        if (option.menu != std::string_view("OptionsMenu")) continue;
        bar.Append({"OptionsMenu"}, CheckItem(option.item, option.text));
    }
}

void BuildZARADovoMenu(MenuBar& bar) {
    bar.AppendMenu(Title("ZARADovoMenu", "ZARA Dovo"));
    // Only names are held here, so the path can be written before the submenu exists. The submenu
    // itself has to be appended before the path is first used.
    const auto inPort = {std::string_view("ZARADovoMenu"), std::string_view("ZARADovoSerialPort")};
    bar.Append({"ZARADovoMenu"}, Item("ZARADovoSerialPort", "Serial Port"));
    bar.Append(inPort, Item("SerialPortSerialPort", "Serial Port..."));
    bar.Append(inPort, Separator("UntitledSeparator1"));
    // One check item for each entry of the speed table, in table order, between the two
    // separators.
    for (const SpeedItem& speed : kSpeedItems) bar.Append(inPort, CheckItem(speed.item, speed.text));
    bar.Append(inPort, Separator("UntitledSeparator2"));
    bar.Append(inPort, Item("SerialPortReconnect", "Reconnect"));
    bar.Append({"ZARADovoMenu"}, Item("ZARADovoSendFormatProgram", "Send Format Program"));
    bar.Append({"ZARADovoMenu"}, Item("ZARADovoSendBasicProgram", "Send Basic Program"));
    bar.Append({"ZARADovoMenu"}, Item("ZARADovoCli", "* Command"));

    // The four transfer submenus, each for BBC drives 0, 1, 4 and 5.
    struct Transfer {
        // The submenu's item name, its visible text, and the start of the names of its drive
        // items.
        const char* submenu;
        const char* text;
        const char* prefix;
    };
    static constexpr Transfer kTransfers[] = {
        {"ZARADovoReceiveDiscImage", "Receive Disc Image", "ReceiveDiscImage"},
        {"ZARADovoSendDiscImage", "Send Disc Image", "SendDiscImage"},
        {"ZARADovoReceiveDataImage", "Receive Data Image", "ReceiveDataImage"},
        {"ZARADovoSendDataImage", "Send Data Image", "SendDataImage"},
    };
    for (const Transfer& t : kTransfers) {
        // Appended before the inner loop, whose items name this submenu as their parent.
        bar.Append({"ZARADovoMenu"}, Item(t.submenu, t.text));
        for (const char* drive : {"0", "1", "4", "5"}) {
            // For the prefix "SendDiscImage" and drive "4" the name is "SendDiscImageDrive4", the
            // text "Drive 4" and the handler "SendDiscImageDrive4_Action". The four rows and four
            // drives give sixteen such items, and none carries an index, so the drive is known
            // only from the name.
            const std::string name = std::string(t.prefix) + "Drive" + drive;
            const std::string text = std::string("Drive ") + drive;
            // Both strings end with this pass of the loop, so whatever the bar keeps of them must
            // be a copy.
            bar.Append({"ZARADovoMenu", t.submenu}, Item(name.c_str(), text.c_str()));
        }
    }

    bar.Append({"ZARADovoMenu"}, Item("ZARADovoTrace", "Trace"));
    constexpr bool kGoverned = false;  // enabled by the application object from the trace state
    // EnableMenuItems finds both items through this same path and enables each one while its own
    // kind of trace is off: with gTraceWindow true and gTraceFileOpen false, "Window" is disabled
    // and "To File..." enabled.
    bar.Append({"ZARADovoMenu", "ZARADovoTrace"}, Item("TraceWindow", "Window", "", kGoverned));
    bar.Append({"ZARADovoMenu", "ZARADovoTrace"}, Item("TraceToFile", "To File...", "", kGoverned));
    bar.Append({"ZARADovoMenu"}, Separator("UntitledSeparator0"));
    for (const OptionItem& option : kOptionItems) {
        // The second reading of the option table, for the entries BuildOptionsMenu passed over. An
        // entry that names neither menu would appear in none, and SetChecked on its name would
        // then do nothing.
        if (option.menu != std::string_view("ZARADovoMenu")) continue;
        bar.Append({"ZARADovoMenu"}, CheckItem(option.item, option.text));
    }
}

void BuildHelpMenu(MenuBar& bar) {
    bar.AppendMenu(Title("HelpMenu", "Help"));
    // The item shows as active only once "HelpAboutSectrove_Action" is registered.
    bar.Append({"HelpMenu"}, Item("HelpAboutSectrove", "About Sectrove..."));
}

}  // namespace app
