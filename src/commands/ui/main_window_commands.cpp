#include "commands/ui/main_window_commands.h"

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/handler_registry.h"
#include "app/main_menu.h"
#include "browser/file_list.h"
#include "browser/ui/catalogue_rows.h"
#include "browser/ui/catalogue_views.h"
#include "browser/ui/frm_main.h"
#include "catalogue/catalogue_editors.h"
#include "catalogue/edit_rules.h"
#include "commands/export.h"
#include "commands/side_files.h"
#include "commands/ui/dialogs.h"
#include "commands/view_commands.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"

namespace commands::ui {

namespace {

constexpr const char* kForce = "OptionsDeleteLockedFiles";
constexpr const char* kRecursive = "OptionsDeleteNonEmptyDirectories";

using browser::ui::RowName;
using browser::ui::RowParent;
using browser::ui::RowSector;
using browser::ui::SetRowName;

// The items the commands register, by handler name.
const char* const kItems[] = {"FileSelectAll",         "FileSetFileAttributes",    "FileSetFileAddresses",
                              "FileDeleteFile",        "FileRenameFile",           "FileExportFile",
                              "DirectoryNewDirectory", "DirectoryDeleteDirectory", "DirectoryRenameDirectory",
                              "DirectoryExportDirectory", "DirectorySetTitle",     "DiscSetBootOptions"};

void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& e : entries) {
        if (e.children.empty()) {
            menu->addAction(QString::fromStdString(e.text));
        } else {
            QMenu* sub = menu->addMenu(QString::fromStdString(e.text));
            AddEntries(sub, e.children);
        }
    }
}

QMimeData* UrlsOf(const DragItems& written) {
    if (!written.complete || written.items.empty()) return nullptr;
    QList<QUrl> urls;
    for (const auto& item : written.items) urls << QUrl::fromLocalFile(QFile::decodeName(item.c_str()));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

std::filesystem::path TempFolder() { return std::filesystem::path(QFile::encodeName(QDir::tempPath()).toStdString()); }

// The process a drag folder's name names, or 0 for a name without one.
pid_t OwnerProcess(const std::string& name) {
    const std::string prefix = kDragFolderPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::size_t dash = name.find('-', prefix.size());
    if (dash == std::string::npos || dash == prefix.size() || dash - prefix.size() > 9) return 0;
    pid_t pid = 0;
    for (std::size_t i = prefix.size(); i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

bool ProcessRuns(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

void RemoveStaleDragFolders(const std::filesystem::path& base) {
    std::error_code ec;
    const std::string prefix = kDragFolderPrefix;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat st {};
        // Not followed: a link of that name is no folder of ours.
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const pid_t owner = OwnerProcess(name);
        if (owner == ::getpid() || ProcessRuns(owner)) continue;
        std::error_code removeError;
        std::filesystem::remove_all(it->path(), removeError);
    }
}

std::filesystem::path MainWindowCommands::DragFolder(const QString& base) {
    const std::filesystem::path where = base.isEmpty() ? TempFolder() : std::filesystem::path(QFile::encodeName(base).toStdString());
    const std::filesystem::path folder =
        MakePrivateFolder(where, std::string(kDragFolderPrefix) + std::to_string(::getpid()) + "-");
    if (!folder.empty()) mDragFolders.push_back(folder);
    return folder;
}

void MainWindowCommands::RemoveDragFolders() {
    for (const auto& folder : mDragFolders) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    mDragFolders.clear();
}

MainWindowCommands::MainWindowCommands(frmMain& window, app::MainMenu& menu, ViewCommands* views, ChooseFolder choose)
    : QObject(&window), mWindow(window), mMenu(menu), mViews(views), mChoose(std::move(choose)) {
    auto reg = [this](const char* item, void (MainWindowCommands::*command)()) {
        mMenu.Register(app::HandlerName(item), [this, command] {
            (this->*command)();
            return false;
        });
    };
    reg("FileSelectAll", &MainWindowCommands::mnuFileSelectAll);
    reg("FileSetFileAttributes", &MainWindowCommands::mnuFileSetFileAttributes);
    reg("FileSetFileAddresses", &MainWindowCommands::mnuFileSetFileAddresses);
    reg("FileDeleteFile", &MainWindowCommands::mnuFileDeleteFile);
    reg("FileRenameFile", &MainWindowCommands::mnuFileRenameFile);
    reg("FileExportFile", &MainWindowCommands::mnuFileExportFile);
    reg("DirectoryNewDirectory", &MainWindowCommands::mnuDirectoryNewDirectory);
    reg("DirectoryDeleteDirectory", &MainWindowCommands::mnuDirectoryDeleteDirectory);
    reg("DirectoryRenameDirectory", &MainWindowCommands::mnuDirectoryRenameDirectory);
    reg("DirectoryExportDirectory", &MainWindowCommands::mnuDirectoryExportDirectory);
    reg("DirectorySetTitle", &MainWindowCommands::mnuDirectorySetTitle);
    reg("DiscSetBootOptions", &MainWindowCommands::DiscSetBootOptions);

    auto* list = mWindow.lvwDB;
    auto* tree = mWindow.tvwDB;
    // A menu asked for by the keyboard opens at the row it acts on, which
    // building it has made the focus row.
    connect(list, &browser::ui::DropTargetView::contextMenuAsked, this, [this, list](QPoint pos, bool byKeyboard) {
        QMenu* menu = BuildListMenu(list);
        if (byKeyboard) pos = MenuPlace(list);
        if (QAction* chosen = menu->exec(list->viewport()->mapToGlobal(pos))) lvwDB_ContextualMenuAction(chosen->text());
        menu->deleteLater();
    });
    connect(tree, &browser::ui::DropTargetView::contextMenuAsked, this, [this, tree](QPoint pos, bool byKeyboard) {
        QMenu* menu = BuildTreeMenu(tree);
        if (byKeyboard) pos = MenuPlace(tree);
        if (QAction* chosen = menu->exec(tree->viewport()->mapToGlobal(pos))) tvwDB_ContextualMenuAction(chosen->text());
        menu->deleteLater();
    });
    // The views of a list row act on the rows the other commands act on, and show it.
    if (mViews) {
        mViews->SetActOnRow([self = QPointer<MainWindowCommands>(this)] {
            return self ? self->Acted().primary : Module1::mSelectedItem;
        });
    }
    list->SetDragSource([this] { return ListViewDrag(); });
    tree->SetDragSource([this, tree] { return TreeViewDrag(tree->currentItem()); });
    WatchEdits(list);
    WatchEdits(tree);
    RemoveStaleDragFolders(TempFolder());
    // At the program's end the folders go even should the window outlive it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { RemoveDragFolders(); });
}

MainWindowCommands::~MainWindowCommands() {
    for (const char* item : kItems) mMenu.Unregister(app::HandlerName(item));
    if (mEditLoop) mEditLoop->quit();
    RemoveDragFolders();
}

ListRows MainWindowCommands::Rows() const {
    auto* list = mWindow.lvwDB;
    ListRows rows = mWindow.ListRows();
    rows.cellText = [list](std::int64_t row, int column) -> std::string {
        if (row < 0 || row >= list->topLevelItemCount()) return {};
        return DiscText(list->topLevelItem(static_cast<int>(row))->text(column));
    };
    return rows;
}

ActedRows MainWindowCommands::Acted() {
    auto* list = mWindow.lvwDB;
    const ActedRows acted = RowsActedOn(Rows(), mWindow.FocusRow());
    Module1::mSelectedItem = acted.primary;
    if (acted.primary < 0) return acted;
    // The rows acted on are shown: the focus frame moves onto the row a dialog
    // fills from, and a focus row acted on alone is highlighted.
    QTreeWidgetItem* row = list->topLevelItem(static_cast<int>(acted.primary));
    if (list->currentItem() != row) list->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    if (!row->isSelected()) row->setSelected(true);
    list->scrollToItem(row);
    return acted;
}

QPoint MainWindowCommands::MenuPlace(QTreeWidget* view) {
    // Just below the focus row, indented a little, so the row stays in sight.
    QTreeWidgetItem* row = view->currentItem();
    if (!row) return {0, 0};
    view->scrollToItem(row);
    const QRect r = view->visualItemRect(row);
    return {r.left() + r.height(), r.bottom() + 1};
}

std::optional<std::filesystem::path> MainWindowCommands::Choose() {
    if (mChoose) return mChoose();
    const QString folder = QFileDialog::getExistingDirectory(&mWindow, QString());
    if (folder.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(folder).toStdString());
}

// --- selection, attributes, addresses ----------------------------------------------

void MainWindowCommands::mnuFileSelectAll() {
    auto* list = mWindow.lvwDB;
    if (list->topLevelItemCount() == 0) return;
    // Row 0 becomes the current row, the one the row commands then act on.
    list->setCurrentItem(list->topLevelItem(0), 0, QItemSelectionModel::NoUpdate);
    for (int i = 0; i < list->topLevelItemCount(); ++i) list->topLevelItem(i)->setSelected(true);
    list->setFocus();
    list->viewport()->update();
}

// The rows a dialog will change, as it names them.
QString MainWindowCommands::Named(const std::vector<SelectedRow>& rows) {
    const std::string named = RowsNamed(rows);
    return browser::ui::VisibleText(QString::fromLatin1(named.data(), static_cast<qsizetype>(named.size())));
}

void MainWindowCommands::mnuFileSetFileAttributes() {
    if (ops::Busy() || mEditing) return;
    // The dialog shows the attributes of a row it will change, and names them all.
    const ActedRows acted = Acted();
    if (acted.primary < 0) return;
    const ListRows rows = Rows();
    const std::optional<RowCells> shown = CellsOf(rows, acted.primary);
    if (!shown) return;
    const std::string& attr = (*shown)[kAttr];
    const bool read = attr.find('R') != std::string::npos;
    const bool write = attr.find('W') != std::string::npos;
    const bool locked = attr.find('L') != std::string::npos;
    Module1::a_read = read;
    Module1::a_write = write;
    Module1::a_locked = locked;
    Module1::a_change = false;
    {
        frmAttr dialog(&mWindow, Named(acted.rows));
        dialog.exec();
    }
    if (!Module1::a_change) return;
    // A box left as it was shown keeps every row's own attribute: the box
    // shows one row's, and OK alone must not lock or unlock the others.
    auto changed = [](bool shownValue, bool now) { return now == shownValue ? std::optional<bool>() : std::optional<bool>(now); };
    ApplyAttributes(Module1::mSelectedNode, rows, acted.primary, changed(read, Module1::a_read),
                    changed(write, Module1::a_write), changed(locked, Module1::a_locked));
}

void MainWindowCommands::mnuFileSetFileAddresses() {
    if (ops::Busy() || mEditing) return;
    const ActedRows acted = Acted();
    const ListRows rows = Rows();
    // Directories have no addresses: the file rows among those acted on.
    const ActedRows files = AddressRowsActedOn(rows, acted.primary);
    const std::optional<RowCells> shown = CellsOf(rows, files.primary);
    if (!shown) return;
    Module1::a_load = (*shown)[kLoad];
    Module1::a_exec = (*shown)[kExec];
    Module1::a_change = false;
    {
        frmAddr dialog(&mWindow, Named(files.rows));
        dialog.exec();
    }
    if (!Module1::a_change) return;
    // A field left as it was shown keeps every file's own address.
    const AddressCheck shownAddresses = CheckAddresses((*shown)[kLoad], (*shown)[kExec]);
    const std::string load = Module1::a_load == shownAddresses.load ? std::string() : Module1::a_load;
    const std::string exec = Module1::a_exec == shownAddresses.exec ? std::string() : Module1::a_exec;
    ApplyAddresses(Module1::mSelectedNode, rows, acted.primary, load, exec);
}

// --- deleting ----------------------------------------------------------------------

void MainWindowCommands::ShowListed(std::int64_t sector) {
    Module1::mSelectedNode = sector;
    Module1::gSelectedNode = -1;
    for (std::int64_t i = 0; i < mWindow.TreeRowCount(); ++i) {
        QTreeWidgetItem* row = mWindow.TreeRow(i);
        const bool match = RowSector(row) == sector;
        row->setSelected(match);
        if (match && Module1::gSelectedNode < 0) {
            Module1::gSelectedNode = i;
            mWindow.tvwDB->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
        }
    }
    mWindow.GetRootTitles();
}

void MainWindowCommands::SelectTreeRow(QTreeWidgetItem* row) {
    if (!row) return;
    mWindow.tvwDB->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    mWindow.tvwDB->scrollToItem(row);
}

void MainWindowCommands::SelectListRow(const std::string& name) {
    auto* list = mWindow.lvwDB;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (RowName(list->topLevelItem(i)) == name) {
            SelectListRow(std::int64_t{i});
            return;
        }
    }
}

void MainWindowCommands::SelectListRow(std::int64_t index) {
    auto* list = mWindow.lvwDB;
    const int n = list->topLevelItemCount();
    if (n == 0 || index < 0) return;
    QTreeWidgetItem* row = list->topLevelItem(static_cast<int>(std::min<std::int64_t>(index, n - 1)));
    list->setCurrentItem(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The refill's layout is done first, so the scroll range is the new one.
    list->doItemsLayout();
    list->scrollToItem(row);
}

void MainWindowCommands::mnuFileDeleteFile() {
    if (ops::Busy() || mEditing) return;
    const bool force = host::OptionChecked(kForce);
    const bool recursive = host::OptionChecked(kRecursive);
    const ActedRows acted = Acted();
    std::vector<RowCells> selected;
    for (const SelectedRow& row : acted.rows) selected.push_back(row.cells);
    const AfterDelete after = DeleteRows(Module1::mSelectedNode, acted.primary, selected, force, recursive);
    if (!after.refresh) return;
    // A directory went, or a compaction moved directories: the tree's sectors
    // are rebuilt. The listed directory is shown again where it now lies.
    if (after.directoryDeleted || after.rebuildTree) mWindow.RebuildTree();
    ShowListed(after.listed);
    // The row that took the first deleted row's place (the last row, when the
    // deleted rows were at the end) is current and in view.
    if (!acted.rows.empty()) SelectListRow(acted.rows.front().index);
}

void MainWindowCommands::mnuDirectoryDeleteDirectory() {
    if (ops::Busy() || mEditing || Module1::gSelectedNode < 1) return;
    const QTreeWidgetItem* row = mWindow.TreeRow(Module1::gSelectedNode);
    if (!row) return;
    DeleteTreeDirectory(RowParent(row), RowSector(row), RowName(row), host::OptionChecked(kForce),
                        host::OptionChecked(kRecursive));
    mWindow.RebuildTree();
}

// --- renaming in place ----------------------------------------------------------------

void MainWindowCommands::WatchEdits(QTreeWidget* view) {
    QAbstractItemDelegate* delegate = view->itemDelegate();
    connect(delegate, &QAbstractItemDelegate::commitData, this, [this, view](QWidget* editor) {
        if (!mEditing || view != mEditView) return;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) mCommitted = DiscText(line->text());
    });
    connect(delegate, &QAbstractItemDelegate::closeEditor, this, [this, view](QWidget*, QAbstractItemDelegate::EndEditHint) {
        if (mEditing && view == mEditView) EndEdit(false);
    });
    // A refill or rebuild takes the edited row away: the edit ends unmade.
    QAbstractItemModel* model = view->model();
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this, view] {
        if (mEditing && view == mEditView) EndEdit(true);
    });
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this, view] {
        if (mEditing && view == mEditView) EndEdit(true);
    });
}

void MainWindowCommands::EndEdit(bool rowGone) {
    if (rowGone) {
        mRowGone = true;
        mCommitted.reset();
    }
    Module1::gDone = true;
    if (mEditLoop) mEditLoop->quit();
}

bool MainWindowCommands::EditCell(QTreeWidget* view, QTreeWidgetItem* row, std::optional<std::string>& committed) {
    committed.reset();
    if (mEditing || !row) return false;
    mEditing = true;
    mEditView = view;
    mCommitted.reset();
    mRowGone = false;
    Module1::gDone = false;
    const Qt::ItemFlags flags = row->flags();
    row->setFlags(flags | Qt::ItemIsEditable);
    // The selection stays as it is, whatever modifier keys are held.
    view->setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    view->editItem(row, 0);
    QEventLoop loop;
    mEditLoop = &loop;
    if (!Module1::gDone) loop.exec();
    mEditLoop = nullptr;
    if (!mRowGone) row->setFlags(flags);
    committed = mCommitted;
    mEditing = false;
    mEditView = nullptr;
    Module1::gDone = true;
    return true;
}

bool MainWindowCommands::lvwDB_CellAction(const std::string& text) {
    if (catalogue::StripWhiteSpace(text).empty() || Module1::mSelectedItem < 0) return false;
    auto* list = mWindow.lvwDB;
    const std::int64_t item = Module1::mSelectedItem;
    if (item >= list->topLevelItemCount()) return false;
    QTreeWidgetItem* listRow = list->topLevelItem(static_cast<int>(item));
    // The edit left its text in the cell: the row shows its stored name until a rename is made.
    SetRowName(listRow, Module1::gOldString);
    if (StoredName(text) == Module1::gOldString) return false;
    // A directory row's directory is shown in the tree too: that row is renamed with it.
    QTreeWidgetItem* treeRow = nullptr;
    if (const std::int64_t sector = RowSector(listRow); sector >= 0) {
        for (std::int64_t i = 0; i < mWindow.TreeRowCount() && !treeRow; ++i) {
            if (RowSector(mWindow.TreeRow(i)) == sector) treeRow = mWindow.TreeRow(i);
        }
    }
    if (Module2::RenameFile(text, Module1::gOldString, Module1::mSelectedNode, host::OptionChecked(kForce))) return false;
    SetRowName(listRow, StoredName(text));
    // The renamed entry moved to its sorted place: every row finds its slot again.
    browser::ui::RenumberListRows(list);
    if (treeRow) SetRowName(treeRow, StoredName(text));
    return true;
}

bool MainWindowCommands::tvwDB_CellAction(QTreeWidgetItem* row, const std::string& text) {
    if (!row) return false;
    SetRowName(row, Module1::gOldString);
    if (catalogue::StripWhiteSpace(text).empty() || Module1::mSelectedNode < 0) return false;
    if (StoredName(text) == Module1::gOldString) return false;
    if (Module2::RenameFile(text, Module1::gOldString, RowParent(row), host::OptionChecked(kForce))) return false;
    // The row shows the name as the catalogue now holds it.
    SetRowName(row, StoredName(text));
    return true;
}

void MainWindowCommands::mnuFileRenameFile() {
    if (ops::Busy() || mEditing) return;
    auto* list = mWindow.lvwDB;
    const std::int64_t item = Acted().primary;
    if (item < 0 || item >= list->topLevelItemCount()) return;
    QTreeWidgetItem* row = list->topLevelItem(static_cast<int>(item));
    Module1::gOldString = RowName(row);
    std::optional<std::string> committed;
    if (!EditCell(list, row, committed)) return;
    // The row keeps its place in the selection and in view after the refill,
    // under whichever name the catalogue now holds.
    std::string keep = Module1::gOldString;
    if (committed && !mRowGone && lvwDB_CellAction(*committed)) keep = StoredName(*committed);
    mWindow.GetRootTitles();
    SelectListRow(keep);
}

void MainWindowCommands::mnuDirectoryRenameDirectory() {
    if (ops::Busy() || mEditing || Module1::gSelectedNode < 1) return;
    QTreeWidgetItem* row = mWindow.TreeRow(Module1::gSelectedNode);
    if (!row) return;
    Module1::gOldString = RowName(row);
    std::optional<std::string> committed;
    if (!EditCell(mWindow.tvwDB, row, committed)) return;
    if (committed && !mRowGone) tvwDB_CellAction(row, *committed);
    // The list may show the renamed directory's row: it is shown again.
    if (!mRowGone) mWindow.GetRootTitles();
}

void MainWindowCommands::mnuDirectoryNewDirectory() {
    if (ops::Busy() || mEditing || Module1::mSelectedNode < 0) return;
    const std::int64_t sector = Module2::NewDirectory(Module1::mSelectedNode, "NewFolder");
    if (sector < 0) return;
    mWindow.RebuildTree();
    for (std::int64_t i = 0; i < mWindow.TreeRowCount(); ++i) {
        QTreeWidgetItem* row = mWindow.TreeRow(i);
        if (RowSector(row) != sector) continue;
        // The new directory's row is the highlighted one: the list shows it
        // and the Directory commands and drops act on it.
        SelectTreeRow(row);
        Module1::gSelectedNode = i;
        Module1::mSelectedNode = sector;
        Module1::gOldString = RowName(row);
        std::optional<std::string> committed;
        if (!EditCell(mWindow.tvwDB, row, committed)) return;
        if (committed && !mRowGone) tvwDB_CellAction(row, *committed);
        // The list shows the new directory, which is now the selected one.
        if (!mRowGone) {
            SelectTreeRow(row);
            mWindow.GetRootTitles();
        }
        return;
    }
}

// --- export -----------------------------------------------------------------------------

void MainWindowCommands::mnuFileExportFile() {
    if (mEditing) return;
    const std::int64_t focus = Acted().primary;
    (void)commands::mnuFileExportFile(focus, Rows(), [this] { return Choose(); });
}

void MainWindowCommands::mnuDirectoryExportDirectory() {
    if (mEditing) return;
    (void)commands::mnuDirectoryExportDirectory(Module1::mSelectedNode, [this] { return Choose(); });
}

QMimeData* MainWindowCommands::ListViewDrag(const QString& base) {
    if (ops::Busy() || mEditing) return nullptr;
    std::vector<RowCells> rows;
    // A drag carries the highlighted rows, which the press that began it
    // highlighted; with none (no focus row passed) nothing is dragged.
    for (const SelectedRow& row : RowsActedOn(Rows(), -1).rows) rows.push_back(row.cells);
    if (rows.empty()) return nullptr;
    auto hold = ops::TryAcquire("Export");
    if (!hold) return nullptr;
    const std::filesystem::path folder = DragFolder(base);
    if (folder.empty()) return nullptr;
    return UrlsOf(commands::ListViewDrag(folder, rows));
}

QMimeData* MainWindowCommands::TreeViewDrag(QTreeWidgetItem* row, const QString& base) {
    if (!row || ops::Busy() || mEditing) return nullptr;
    const std::int64_t sector = RowSector(row);
    auto hold = ops::TryAcquire("Export");
    if (!hold) return nullptr;
    const std::filesystem::path folder = DragFolder(base);
    if (folder.empty()) return nullptr;
    if (sector == 2) {
        // Every entry of "$", as the list shows them when it lists the root,
        // whatever directory the list shows now.
        std::vector<RowCells> rows;
        for (const browser::FileListRow& r : browser::FileListOf(2)) {
            RowCells cells;
            for (std::size_t c = 0; c < cells.size(); ++c) cells[c] = r.cells[c];
            rows.push_back(cells);
        }
        return UrlsOf(commands::ListViewDrag(folder, rows));
    }
    return UrlsOf(commands::TreeDirectoryDrag(folder, RowName(row), sector));
}

// --- title and boot option ------------------------------------------------------------------

void MainWindowCommands::mnuDirectorySetTitle() {
    if (ops::Busy() || mEditing || Module1::mSelectedNode < 0) return;
    frmTitle dialog(Module1::mSelectedNode, &mWindow);
    dialog.exec();
}

void MainWindowCommands::DiscSetBootOptions() {
    if (ops::Busy() || mEditing) return;
    frmBoot dialog(&mWindow);
    dialog.exec();
}

// --- contextual menus ------------------------------------------------------------------------

QMenu* MainWindowCommands::BuildListMenu(QWidget* parent) {
    const ListRows rows = Rows();
    const std::int64_t item = Acted().primary;
    const std::optional<RowCells> shown = CellsOf(rows, item);
    const std::string attr = shown ? (*shown)[kAttr] : std::string();
    auto* menu = new QMenu(parent);
    AddEntries(menu, ListMenu(item, rows.rowCount(), attr));
    return menu;
}

QMenu* MainWindowCommands::BuildTreeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    AddEntries(menu, TreeMenu());
    return menu;
}

void MainWindowCommands::lvwDB_ContextualMenuAction(const QString& text) {
    const std::string t = text.toStdString();
    if (t == "Select All") mnuFileSelectAll();
    else if (t == "Set File Attributes...") mnuFileSetFileAttributes();
    else if (t == "Set File Addresses...") mnuFileSetFileAddresses();
    else if (t == "Delete File") mnuFileDeleteFile();
    else if (t == "Rename File...") mnuFileRenameFile();
    else if (t == "Export File...") mnuFileExportFile();
    else if (mViews) (void)mViews->OpenByText(t, false);
}

void MainWindowCommands::tvwDB_ContextualMenuAction(const QString& text) {
    const std::string t = text.toStdString();
    if (t == "New Directory...") mnuDirectoryNewDirectory();
    else if (t == "Delete Directory...") mnuDirectoryDeleteDirectory();
    else if (t == "Rename Directory...") mnuDirectoryRenameDirectory();
    else if (t == "Export Directory...") mnuDirectoryExportDirectory();
    else if (t == "Set Title...") mnuDirectorySetTitle();
    else if (mViews) (void)mViews->OpenByText(t, true);
}

}  // namespace commands::ui
