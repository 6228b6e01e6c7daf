// The view commands: each view item of the File, Directory and Disc menus (and
// the same texts of the list's and tree's contextual menus) opens a new viewer
// window on what is selected.
//
//   viewer::RegisterBuiltInProducers();                  // and every other subsystem's
//   commands::RegisterWindowOpener("ViewAsModeMode0", ...); // screen and teletext windows
//   commands::ViewCommands views(window.FileList(), openTextView);
//   views.Register(menu);                                // after all of the above
//
// An item whose view nobody can produce (no producer registered for its kind,
// no opener for its window) gets no handler and stays disabled.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "app/application.h"
#include "viewer/view_sink.h"

namespace app {
class MainMenu;
}

namespace commands {

// The window an item opens.
enum class ViewWindow {
    Text,      // frmView, with the row's view kind as its Tag
    Mode,      // frmMode, with the screen mode as its Tag
    Teletext,  // frmTeletext, handed nothing
};

// What must be selected for the command to open anything.
enum class SelectionTest {
    Item,  // a file-list row: Module1::mSelectedItem >= 0
    Node,  // a directory shown in the list: Module1::mSelectedNode >= 0
    None,  // nothing
};

struct ViewCommand {
    std::string_view item;    // the main-menu item
    std::string_view text;    // its text, also the contextual menus' text
    std::string_view opener;  // the opener's name; empty where the handler opens the window itself
    ViewWindow window;
    int tag;                  // the view kind or the screen mode; unused for teletext
    SelectionTest test;
};

// The twenty view items in menu order: File (text ... *EXALL), Directory, Disc.
const std::array<ViewCommand, 20>& ViewCommandTable();
// The row of an item, or null.
const ViewCommand* ViewCommandFor(std::string_view item);

// Windows that are not text views (screen modes, teletext) are opened by the
// subsystem that owns them: it registers one opener per item at start-up. The
// opener creates, shows and starts its window; the selection test has passed.
using WindowOpener = std::function<void()>;
void RegisterWindowOpener(std::string_view item, WindowOpener opener);
const WindowOpener* WindowOpenerFor(std::string_view item);
void ResetWindowOpeners();

// The subject of a view of that kind at this moment: the file (or directory) in
// file-list row Module1::mSelectedItem for the row kinds, with a snapshot of its
// bytes; the directory at Module1::mSelectedNode for the tree listings; nothing
// for the free-space map. The row is read through its entry (see
// app::FileListAccess); a row whose entry has gone gives an empty subject.
// Lengths and sectors are clipped to the disc when the bytes are read.
viewer::ViewSubject SelectedSubject(int kind, const app::FileListAccess& list);

class ViewCommands {
public:
    // Opens a new text view window of that kind: create it, set its Tag, show
    // it, fill it (Show_File).
    using OpenTextView = std::function<void(int kind)>;

    ViewCommands(app::FileListAccess list, OpenTextView openTextView);

    // Registers the handler ("Item_Action") of every item that can open its
    // window now; the others are left without one. Returns how many it registered.
    int Register(app::MainMenu& menu);
    // Whether the item's window can be opened: its kind has a producer, or its
    // window an opener.
    static bool Available(const ViewCommand& command);

    // The common opener: test the selection, then open the row's window.
    // False when nothing was opened.
    bool Open(const ViewCommand& command);
    bool Open(std::string_view item);
    // A contextual menu's item, by its text: the file list's menu opens the
    // File-menu rows, the tree's menu the Directory-menu rows; an item whose
    // window cannot be opened (not Available) opens nothing.
    bool OpenByText(std::string_view text, bool fromTree);

    const app::FileListAccess& List() const { return mList; }

    // The row views act on: the window's one rule for the list's commands,
    // which also shows that row (the focus frame on it) and leaves it in
    // Module1::mSelectedItem; -1 for none. Unset: Module1::mSelectedItem as it is.
    using ActOnRow = std::function<std::int64_t()>;
    void SetActOnRow(ActOnRow act) { mActOnRow = std::move(act); }

    // The openers by name.
    void mnuFileViewAsText() { Open("FileViewAsText"); }
    void mnuFileViewAsBasic() { Open("FileViewAsBasic"); }
    void mnuFileDisassembleFile() { Open("FileDisassembleFile"); }
    void mnuFileViewAsHex() { Open("FileViewAsHex"); }
    void mnuFileViewAsWordwise() { Open("FileViewAsWordwise"); }
    void mnuFileViewAsTeletext() { Open("FileViewAsTeletext"); }
    void mnuFileViewAsMode0() { Open("ViewAsModeMode0"); }
    void mnuFileViewAsMode1() { Open("ViewAsModeMode1"); }
    void mnuFileViewAsMode2() { Open("ViewAsModeMode2"); }
    void mnuFileViewAsMode4() { Open("ViewAsModeMode4"); }
    void mnuFileViewAsMode5() { Open("ViewAsModeMode5"); }
    void mnuFileViewAsCAT() { Open("FileViewAsCAT"); }
    void mnuFileViewAsCATALL() { Open("FileViewAsCATALL"); }
    void mnuFileViewAsEX() { Open("FileViewAsEX"); }
    void mnuFileViewAsEXALL() { Open("FileViewAsEXALL"); }
    void mnuDirectoryViewAsCAT() { Open("DirectoryViewAsCAT"); }
    void mnuDirectoryViewAsCATALL() { Open("DirectoryViewAsCATALL"); }
    void mnuDirectoryViewAsEX() { Open("DirectoryViewAsEX"); }
    void mnuDirectoryViewAsEXALL() { Open("DirectoryViewAsEXALL"); }

private:
    app::FileListAccess mList;
    OpenTextView mOpenTextView;
    ActOnRow mActOnRow;
};

}  // namespace commands
