// The main window: the directory tree of the current disc beside the file list
// of the selected directory, the status line along the bottom, the disc
// commands of the Disc menu, host files dropped into the catalogue, and the
// start-up and close of the whole program.
//
//   SectroveApplication app(argc, argv);
//   frmMain window(app.Menu());     // builds the window, installs the host services
//   window.Event_Open();            // preferences, placement, blank disc, options
//   return app.exec();              // closing the window ends the program
//
// The window routes every control event to a handler named as the catalogue
// model names it (tvwDB_CellClick, lvwDB_DoubleClick, ...), so a test can drive
// the same handlers the controls do.
#pragma once

#include <QList>
#include <QMainWindow>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/application.h"
#include "browser/catalogue_display.h"
#include "browser/disc_commands.h"
#include "browser/directory_tree.h"
#include "browser/drop_import.h"
#include "commands/list_rows.h"
#include "disc/host_services.h"
#include "link/link_port.h"

class QGroupBox;
class QLabel;
class QTimer;
class QTreeWidgetItem;

namespace app {
class MainMenu;
}

namespace serial::ui {
class LinkHost;
}

namespace browser::ui {
class CatalogueList;
class CatalogueTree;
class SplitterBar;
class QtCursor;
class QtEventPump;
class QtMessageBoxes;
}  // namespace browser::ui

// What the main window is given; the defaults are the real desktop's.
struct frmMainServices {
    host::MessageBoxes* messages = nullptr;   // null: Qt message boxes
    browser::DiscDialogs* dialogs = nullptr;  // null: Qt file dialogs
    browser::Importer importer;               // imports dropped host items; empty: no drops
    std::function<void()> compact;            // empty: the disc's own compaction
    std::function<void(int)> quit;            // ends the program; empty: the event loop exits
    serial::PortLister ports;                 // the host's serial ports; empty: the real ones
};

class frmMain final : public QMainWindow, public browser::CatalogueDisplay, public host::StatusLine {
    Q_OBJECT

public:
    using Services = frmMainServices;

    explicit frmMain(app::MainMenu& menu, Services services = {}, QWidget* parent = nullptr);
    ~frmMain() override;

public:  // controls
    browser::ui::CatalogueTree* tvwDB = nullptr;
    browser::ui::CatalogueList* lvwDB = nullptr;
    QGroupBox* StatusBox = nullptr;
    QLabel* MsgText = nullptr;
    browser::ui::SplitterBar* Rectangle1 = nullptr;
    QTimer* tmrRefresh = nullptr;

public:  // start-up, disc operations the rest of the program calls
    void Event_Open();
    bool OpenDisc(const std::filesystem::path& file);
    bool DiscSave(const std::filesystem::path& file);
    // Offers to save a changed disc; false: the command that asked stops.
    [[nodiscard]] bool QuerySaveChanges();
    browser::DiscCommands& Commands() { return mCommands; }

    // The file list as the application object reads it.
    app::FileListAccess FileList() const;
    // The entry list row `row` shows, read from the disc now; nothing when the
    // row is out of range or its entry has gone.
    std::optional<adfs::Entry> ListEntry(std::int64_t row) const;
    // The list's rows as the list commands read them: what each shows (its
    // entry), which are highlighted, and a way to write a row's cells.
    commands::ListRows ListRows() const;
    // The row the list shows with the focus frame, or -1.
    std::int64_t FocusRow() const;
    // The rows every list command acts on now (commands::RowsActedOn over the
    // highlight and the focus row).
    commands::ActedRows ActedListRows() const;

    // The serial link the window carries (its port is "Serial1").
    serial::ui::LinkHost& Link() { return *mLink; }

public:  // the tree and the list (browser::CatalogueDisplay)
    void RebuildTree() override;
    void RefillList() override { GetRootTitles(); }
    void MakeRootColumns();
    void GetRootTitles();

    // Rows of the tree counted from 0 at the top over the rows it holds.
    std::int64_t TreeRowCount() const { return static_cast<std::int64_t>(mTreeRows.size()); }
    QTreeWidgetItem* TreeRow(std::int64_t row) const;
    std::int64_t TreeRowIndex(const QTreeWidgetItem* item) const;
    // The row under a point of the tree's viewport, or -1.
    std::int64_t TreeRowAt(const QPoint& pos) const;

    // Lays the controls out for a split (the tree's width); below 200 nothing moves.
    void SizeControls(int split);

public:  // event handlers
    bool tvwDB_CellClick(std::int64_t row, int column);
    void tvwDB_ExpandRow(QTreeWidgetItem* item);
    void tvwDB_CollapseRow(QTreeWidgetItem* item);
    void tvwDB_MouseMove(const QPoint& pos);
    void tvwDB_MouseUp();
    // `others`: what the drop offered that names no local file, named in the
    // message at the drop's end.
    void tvwDB_DropObject(const std::vector<std::filesystem::path>& items, const std::vector<std::string>& others = {});
    bool lvwDB_CellClick(std::int64_t row, int column);
    void lvwDB_DoubleClick();
    void lvwDB_DropObject(const std::vector<std::filesystem::path>& items, const std::vector<std::string>& others = {});
    void tmrRefresh_Action();
    bool Rectangle1_MouseDown(int x);
    void Rectangle1_MouseDrag(int x);
    void Event_Resized();

    // --- host::StatusLine ---
    void SetStatusText(const std::string& text) override;
    void SetTitle(const std::string& title) override;
    std::string Title() const override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void InstallHostServices();
    // The close request: true keeps the window open (the save question was
    // dismissed, or the save it asked for did not happen).
    bool Event_CancelClose();
    void Event_Close();
    // Items for rows of one subtree, detached from the tree: the first row's
    // level becomes the top level of the result.
    QList<QTreeWidgetItem*> TreeItems(const std::vector<browser::TreeRow>& rows) const;
    void ExpandFolders(const QList<QTreeWidgetItem*>& items);
    void ReindexTree();
    std::vector<std::filesystem::path> DroppedPaths(const QStringList& paths) const;
    static std::vector<std::string> Texts(const QStringList& texts);
    void StartRefresh();
    // Keeps Module1::mSelectedItem the row the single-row commands act on, as
    // the highlight and the focus frame change.
    void FollowListRows();

    app::MainMenu& mMenu;
    Services mServices;
    std::unique_ptr<browser::ui::QtMessageBoxes> mQtMessages;
    std::unique_ptr<browser::ui::QtCursor> mCursor;
    std::unique_ptr<browser::ui::QtEventPump> mPump;
    std::unique_ptr<host::ProgressWindow> mSaveProgress;
    std::unique_ptr<browser::DiscDialogs> mQtDialogs;
    browser::DiscCommands mCommands;
    std::vector<QTreeWidgetItem*> mTreeRows;  // the tree's rows in display order
    std::string mTitle;  // as set; the window shows it with visible control characters
    bool mFillingTree = false;
    bool mClosed = false;
    serial::ui::LinkHost* mLink = nullptr;  // a child of the window
};
