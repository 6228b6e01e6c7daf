/*
 * Turns a view item into an open window and works out what that window shows. One constant table
 * ties each item to its window, its tag and the selection it needs, and registering and opening
 * both work from it. Register must follow the registration of producers and openers, because an
 * item that fails Available at that moment gets no handler. A handler goes through Open, which
 * tests the selection before it calls the text callback or the window's opener. SelectedSubject
 * then reads the same selection from Module1 to build a text view's subject.
 */
#include "commands/view_commands.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "app/handler_registry.h"
#include "app/main_menu.h"
#include "disc/catalogue_readers.h"
#include "disc/entry_bytes.h"
#include "disc/module1.h"
#include "viewer/view_kinds.h"

namespace commands {
namespace {

using W = ViewWindow;
using S = SelectionTest;

// The item is the key and must stay unique, while texts repeat: "View As *CAT" stands in both a
// File row and a Directory row, told apart by the selection test.
constexpr std::array<ViewCommand, 20> kTable{{
    {"FileViewAsText", "View As Text", "mnuFileViewAsText", W::Text, viewer::kViewText, S::Item},
    {"FileViewAsBasic", "View As Basic", "mnuFileViewAsBasic", W::Text, viewer::kViewBasic, S::Item},
    {"FileDisassembleFile", "Disassemble File", "mnuFileDisassembleFile", W::Text, viewer::kViewDisassembly, S::Item},
    {"FileViewAsHex", "View As Hex", "mnuFileViewAsHex", W::Text, viewer::kViewHex, S::Item},
    {"FileViewAsWordwise", "View As Wordwise", "mnuFileViewAsWordwise", W::Text, viewer::kViewWordWise, S::Item},
    {"FileViewAsTeletext", "View As Teletext", "mnuFileViewAsTeletext", W::Teletext, 0, S::Item},
    {"ViewAsModeMode0", "Mode 0", "mnuFileViewAsMode0", W::Mode, 0, S::Item},
    {"ViewAsModeMode1", "Mode 1", "mnuFileViewAsMode1", W::Mode, 1, S::Item},
    {"ViewAsModeMode2", "Mode 2", "mnuFileViewAsMode2", W::Mode, 2, S::Item},
    {"ViewAsModeMode4", "Mode 4", "mnuFileViewAsMode4", W::Mode, 4, S::Item},
    {"ViewAsModeMode5", "Mode 5", "mnuFileViewAsMode5", W::Mode, 5, S::Item},
    {"FileViewAsCAT", "View As *CAT", "mnuFileViewAsCAT", W::Text, viewer::kViewCatOfRow, S::Item},
    {"FileViewAsCATALL", "View As *CATALL", "mnuFileViewAsCATALL", W::Text, viewer::kViewCatAllOfRow, S::Item},
    {"FileViewAsEX", "View As *EX", "mnuFileViewAsEX", W::Text, viewer::kViewExOfRow, S::Item},
    {"FileViewAsEXALL", "View As *EXALL", "mnuFileViewAsEXALL", W::Text, viewer::kViewExAllOfRow, S::Item},
    {"DirectoryViewAsCAT", "View As *CAT", "mnuDirectoryViewAsCAT", W::Text, viewer::kViewCatOfTree, S::Node},
    {"DirectoryViewAsCATALL", "View As *CATALL", "mnuDirectoryViewAsCATALL", W::Text, viewer::kViewCatAllOfTree, S::Node},
    {"DirectoryViewAsEX", "View As *EX", "mnuDirectoryViewAsEX", W::Text, viewer::kViewExOfTree, S::Node},
    {"DirectoryViewAsEXALL", "View As *EXALL", "mnuDirectoryViewAsEXALL", W::Text, viewer::kViewExAllOfTree, S::Node},
    {"DiscViewFreeSpaceMap", "View Free Space Map", "", W::Text, viewer::kViewFreeSpaceMap, S::None},
}};

// Built on first use, so an opener can be registered during static initialisation too. The
// transparent comparison lets find take a string_view without building a string.
std::map<std::string, WindowOpener, std::less<>>& Openers() {
    static std::map<std::string, WindowOpener, std::less<>> openers;
    return openers;
}

// A hex cell as a number; an empty (or unreadable) cell is 0.
std::int64_t HexCell(const app::FileListAccess& list, std::int64_t row, int column) {
    if (!list.cellText) return 0;
    const std::string text = list.cellText(row, column);
    // Parsing stops at the first character that is not a hex digit: "1F00" gives 7936.
    return static_cast<std::int64_t>(std::strtoull(text.c_str(), nullptr, 16));
}

std::string Cell(const app::FileListAccess& list, std::int64_t row, int column) {
    return list.cellText ? list.cellText(row, column) : std::string();
}

// How far past a file's end a view may look (the BASIC listing's line-number
// token reads three bytes after the byte it stands on).
constexpr std::int64_t kBytesAfter = 4;

// Splits one read into the file's own bytes and the few that follow it. With length 10 it asks for
// 14: bytes 0 to 9 stay in bytes, 10 to 13 go to after. If only 8 come back, bytes holds 8, after
// stays empty and length still says 10.
void ReadBytes(viewer::ViewSubject& subject) {
    if (subject.length < 0) subject.length = 0;
    subject.bytes = disc::ReadEntryBytes(subject.startSector, subject.length + kBytesAfter);
    if (static_cast<std::int64_t>(subject.bytes.size()) > subject.length) {
        // The tail is copied out before the resize below discards it.
        subject.after.assign(subject.bytes.begin() + subject.length, subject.bytes.end());
        subject.bytes.resize(static_cast<std::size_t>(subject.length));
    }
}

}  // namespace

const std::array<ViewCommand, 20>& ViewCommandTable() { return kTable; }

const ViewCommand* ViewCommandFor(std::string_view item) {
    for (const ViewCommand& c : kTable)
        if (c.item == item) return &c;
    return nullptr;
}

// An empty opener withdraws the item's registration; a second opener for the same item replaces
// the first.
void RegisterWindowOpener(std::string_view item, WindowOpener opener) {
    if (opener)
        Openers()[std::string(item)] = std::move(opener);
    else if (auto it = Openers().find(item); it != Openers().end())
        Openers().erase(it);
}

// The pointer leads into the map, so it holds only until the item is withdrawn or the openers are
// reset.
const WindowOpener* WindowOpenerFor(std::string_view item) {
    auto it = Openers().find(item);
    return it == Openers().end() ? nullptr : &it->second;
}

void ResetWindowOpeners() { Openers().clear(); }

namespace {

// What a row shows, as numbers: from its entry when the list carries entries,
// else from its cells. A directory row shows its start sector in "Load" and
// nothing in "Exec", "Size" and "Sector".
struct RowFields {
    std::string name;
    bool directory = false;
    std::int64_t load = 0, exec = 0, size = 0, sector = 0;
};

// With entries, a negative row or a vanished entry gives nothing. The cell route always gives a
// result, with blank cells counting as 0.
std::optional<RowFields> FieldsOf(const app::FileListAccess& list, std::int64_t row) {
    RowFields f;
    if (list.entryOf) {
        const std::optional<adfs::Entry> e = row >= 0 ? list.entryOf(row) : std::nullopt;
        if (!e) return std::nullopt;
        f.name = e->name;
        f.directory = e->IsDirectory();
        if (f.directory) {
            // The start sector goes into load, matching what the cell route finds in column 3, so
            // callers can treat both routes alike.
            f.load = e->start;
        } else {
            f.load = e->load;
            f.exec = e->exec;
            f.size = e->length;
            f.sector = e->start;
        }
        return f;
    }
    f.name = Cell(list, row, 0);
    f.directory = Cell(list, row, 1).find('D') != std::string::npos;
    f.load = HexCell(list, row, 3);
    f.exec = HexCell(list, row, 4);
    f.size = HexCell(list, row, 5);
    f.sector = HexCell(list, row, 6);
    return f;
}

}  // namespace

viewer::ViewSubject SelectedSubject(int kind, const app::FileListAccess& list) {
    viewer::ViewSubject subject;
    const std::int64_t row = Module1::mSelectedItem;
    switch (kind) {
    case viewer::kViewText:
    case viewer::kViewHex:
    case viewer::kViewBasic:
    case viewer::kViewDisassembly:
    case viewer::kViewWordWise: {
        const std::optional<RowFields> f = FieldsOf(list, row);
        // The subject stays empty and no disc read is made.
        if (!f) break;
        subject.name = f->name;
        subject.load = static_cast<std::uint32_t>(f->load);
        subject.exec = static_cast<std::uint32_t>(f->exec);
        subject.length = f->size;
        subject.startSector = f->sector;
        // Only the hex dump shows a directory row: its five sectors, from its
        // start sector (which the row shows in "Load").
        if (kind == viewer::kViewHex && f->directory) {
            subject.isDirectory = true;
            // This must come before ReadBytes. A directory's entry leaves size and sector at 0, so
            // without these lines the dump would have no bytes of its own and start at sector 0.
            subject.startSector = subject.load;
            subject.length = 1280;
        }
        ReadBytes(subject);
        break;
    }
    case viewer::kViewCatOfRow:
    case viewer::kViewCatAllOfRow:
    case viewer::kViewExOfRow:
    case viewer::kViewExAllOfRow: {
        const std::optional<RowFields> f = FieldsOf(list, row);
        subject.isDirectory = true;
        // Only the directory's sector and name are filled in here, not its bytes. A row that gives
        // no fields falls back to sector 0.
        subject.startSector = f ? f->load : 0;
        subject.name = Module2::GetDirName(subject.startSector);
        break;
    }
    case viewer::kViewCatOfTree:
    case viewer::kViewCatAllOfTree:
    case viewer::kViewExOfTree:
    case viewer::kViewExAllOfTree:
        subject.isDirectory = true;
        subject.startSector = Module1::mSelectedNode;
        subject.name = Module2::GetDirName(subject.startSector);
        break;
    // The free-space map lands here, as does any unknown kind, and gets a default subject.
    default:
        break;
    }
    return subject;
}

ViewCommands::ViewCommands(app::FileListAccess list, OpenTextView openTextView)
    : mList(std::move(list)), mOpenTextView(std::move(openTextView)) {}

bool ViewCommands::Available(const ViewCommand& command) {
    if (command.window == ViewWindow::Text) return viewer::ProducerFor(command.tag) != nullptr;
    return WindowOpenerFor(command.item) != nullptr;
}

// Can be run again after more producers or openers arrive: items that have become available gain a
// handler, and those no longer available lose theirs. The handlers capture this, so the object
// must outlive their use by the menu.
int ViewCommands::Register(app::MainMenu& menu) {
    int registered = 0;
    for (const ViewCommand& command : kTable) {
        const std::string handler = app::HandlerName(command.item);
        if (!Available(command)) {
            menu.Unregister(handler);
            continue;
        }
        const std::string item(command.item);
        if (command.window == ViewWindow::Teletext) {
            // The teletext item carries its index; the handler ignores it.
            menu.RegisterIndexed(handler, [this, item](int) {
                Open(item);
                return false;
            });
        } else {
            menu.Register(handler, [this, item] {
                Open(item);
                return false;
            });
        }
        ++registered;
    }
    return registered;
}

bool ViewCommands::Open(const ViewCommand& command) {
    switch (command.test) {
    case SelectionTest::Item:
        // mActOnRow runs before the window opens because it may change Module1::mSelectedItem,
        // which SelectedSubject reads afterwards.
        if ((mActOnRow ? mActOnRow() : Module1::mSelectedItem) < 0) return false;
        break;
    case SelectionTest::Node:
        if (Module1::mSelectedNode < 0) return false;
        break;
    case SelectionTest::None:
        break;
    }
    if (command.window == ViewWindow::Text) {
        if (!mOpenTextView) return false;
        mOpenTextView(command.tag);
        return true;
    }
    // Looked up at each opening, so an opener replaced after Register takes effect at once.
    const WindowOpener* opener = WindowOpenerFor(command.item);
    if (!opener) return false;
    (*opener)();
    return true;
}

bool ViewCommands::Open(std::string_view item) {
    const ViewCommand* command = ViewCommandFor(item);
    return command && Open(*command);
}

// Text alone is ambiguous, so a match from the wrong menu is passed over: "View As *CAT" from the
// tree meets FileViewAsCAT first, skips it and opens DirectoryViewAsCAT. Available is asked here
// because Open does not check for a text producer. Items that need no selection match neither
// menu.
bool ViewCommands::OpenByText(std::string_view text, bool fromTree) {
    for (const ViewCommand& command : kTable) {
        if (command.text != text) continue;
        const bool treeRow = command.test == SelectionTest::Node;
        const bool fileRow = command.test == SelectionTest::Item;
        if ((fromTree && treeRow) || (!fromTree && fileRow)) return Available(command) && Open(command);
    }
    return false;
}

}  // namespace commands
