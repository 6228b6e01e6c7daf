// The catalogue commands of the main window: the File and Directory menus'
// catalogue items and "Set Boot Options...", the contextual menus of the tree
// and the list, renaming in place, and rows dragged out as host files.
//
//   commands::ui::MainWindowCommands commands(window, menu, &views);  // after the window stands
//
// Every command that changes the catalogue does nothing while a long operation
// holds the operation gate.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/catalogue_commands.h"
#include "commands/list_rows.h"

class frmMain;
class QEventLoop;
class QMenu;
class QMimeData;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {
class MainMenu;
}

namespace commands {
class ViewCommands;
}

namespace commands::ui {

class MainWindowCommands final : public QObject {
    Q_OBJECT
public:
    // views: the view commands the contextual menus' view items run (may be null).
    // choose: the folder chooser of the exports; empty: the desktop's.
    MainWindowCommands(frmMain& window, app::MainMenu& menu, ViewCommands* views, ChooseFolder choose = {});
    ~MainWindowCommands() override;

    // --- the commands ---
    void mnuFileSelectAll();
    void mnuFileSetFileAttributes();
    void mnuFileSetFileAddresses();
    void mnuFileDeleteFile();
    void mnuFileRenameFile();
    void mnuFileExportFile();
    void mnuDirectoryNewDirectory();
    void mnuDirectoryDeleteDirectory();
    void mnuDirectoryRenameDirectory();
    void mnuDirectoryExportDirectory();
    void mnuDirectorySetTitle();
    void DiscSetBootOptions();

    // --- the contextual menus: built afresh each time, chosen items run by text ---
    QMenu* BuildListMenu(QWidget* parent);
    QMenu* BuildTreeMenu(QWidget* parent);
    void lvwDB_ContextualMenuAction(const QString& text);
    void tvwDB_ContextualMenuAction(const QString& text);

    // --- dragging rows out: what the drag carries, written into a new private
    // folder in `base` (the desktop's temporary folder when empty); null for no drag.
    // The folders hold copies of the user's files: those made here are removed
    // when the commands go (the window closes, the program quits), and those
    // that a program which ended without its cleanup left in the temporary
    // folder are removed when the commands start.
    QMimeData* ListViewDrag(const QString& base = {});
    QMimeData* TreeViewDrag(QTreeWidgetItem* row, const QString& base = {});

    // --- the end of an in-place edit: true when the entry was renamed. The
    // edited cell shows the old name again before the rename is tried, so a
    // refusal's message appears over the name the catalogue still holds. The
    // name the editor showed, left as it was, is no rename and says nothing.
    bool lvwDB_CellAction(const std::string& text);
    bool tvwDB_CellAction(QTreeWidgetItem* row, const std::string& text);

    // An in-place edit is awaited.
    bool Editing() const { return mEditing; }

    ListRows Rows() const;
    // The rows the list commands act on now (RowsActedOn over the highlight and
    // the focus frame), made visible: the focus frame moves onto the primary
    // row, which is highlighted, and scrolled into view.
    ActedRows Acted();

private:
    // Opens column 0 of `row` for editing and waits until the edit ends. The
    // typed text when the edit was committed; nothing after Escape or when the
    // row went away. False when another edit is still awaited.
    bool EditCell(QTreeWidget* view, QTreeWidgetItem* row, std::optional<std::string>& committed);
    void WatchEdits(QTreeWidget* view);
    void EndEdit(bool rowGone);
    void ShowListed(std::int64_t sector);
    static QString Named(const std::vector<SelectedRow>& rows);
    // Where a menu the keyboard asked for opens: below the view's focus row
    // (viewport coordinates).
    static QPoint MenuPlace(QTreeWidget* view);
    // Makes the tree row the one selected and current, whatever modifier keys
    // are held (the Ctrl of the shortcut that ran the command).
    void SelectTreeRow(QTreeWidgetItem* row);
    // Selects the list row of the entry `name` alone, makes it the row the file
    // commands act on and scrolls it into view; nothing when no row shows it.
    void SelectListRow(const std::string& name);
    // Selects the list row `index` alone (the last row when there are fewer),
    // makes it current and scrolls it into view.
    void SelectListRow(std::int64_t index);
    std::optional<std::filesystem::path> Choose();
    std::filesystem::path DragFolder(const QString& base);
    void RemoveDragFolders();

    frmMain& mWindow;
    app::MainMenu& mMenu;
    ViewCommands* mViews;
    ChooseFolder mChoose;

    bool mEditing = false;
    QTreeWidget* mEditView = nullptr;
    QEventLoop* mEditLoop = nullptr;
    std::optional<std::string> mCommitted;
    bool mRowGone = false;
    std::vector<std::filesystem::path> mDragFolders;
};

// The name of every drag folder starts with this, followed by the process id
// of the program that made it and "-".
inline constexpr const char* kDragFolderPrefix = "sectrove-drag-";
// Removes the drag folders in `base` that this user owns and that no running
// program owns: leftovers of a program that ended without its cleanup. Links
// and folders of other users are left alone.
void RemoveStaleDragFolders(const std::filesystem::path& base);

}  // namespace commands::ui
