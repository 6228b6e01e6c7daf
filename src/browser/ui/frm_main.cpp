#include "browser/ui/frm_main.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QTreeWidgetItemIterator>
// Std
#include <algorithm>
#include <set>

#include "app/main_menu.h"
#include "app/options.h"
#include "app/ui/menu_bar_view.h"
#include "app/ui/window_placement.h"
#include "browser/file_list.h"
#include "browser/main_window_layout.h"
#include "browser/ui/catalogue_rows.h"
#include "browser/ui/catalogue_views.h"
#include "browser/ui/qt_disc_dialogs.h"
#include "browser/ui/qt_host.h"
#include "catalogue/compaction.h"
#include "disc/disc_text.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "disc/ui/save_progress_window.h"
#include "link/ui/link_host.h"
#include "prefs/xml_preferences.h"

// The row pictures live in the library; the linker keeps them only when asked.
static void InitPictures() { Q_INIT_RESOURCE(pictures); }

namespace {

using browser::ui::PictureIcon;
using browser::ui::Picture;

// A tree row's place in display order; what rows stand for is in catalogue_rows.h.
constexpr int kRowIndexRole = Qt::UserRole + 1;

std::int64_t SectorOf(const QTreeWidgetItem* item) { return browser::ui::RowSector(item); }

int DepthOf(const QTreeWidgetItem* item) {
    int depth = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent()) ++depth;
    return depth;
}

}  // namespace

frmMain::frmMain(app::MainMenu& menu, Services services, QWidget* parent)
    : QMainWindow(parent),
      mMenu(menu),
      mServices(std::move(services)),
      mQtMessages(std::make_unique<browser::ui::QtMessageBoxes>()),
      mCursor(std::make_unique<browser::ui::QtCursor>()),
      mPump(std::make_unique<browser::ui::QtEventPump>()),
      mSaveProgress(std::make_unique<SaveProgressWindow>()),
      mQtDialogs(std::make_unique<browser::ui::QtDiscDialogs>(this)),
      mCommands(mServices.dialogs ? *mServices.dialogs : *mQtDialogs, *this,
                mServices.compact ? mServices.compact : std::function<void()>([] { Module6::Compact(); })) {
    InitPictures();
    if (!mServices.quit) mServices.quit = [](int code) { QCoreApplication::exit(code); };
    // The menu bar stands before the window's own properties are applied.
    app::ui::InstallMenuBar(this, mMenu);
    BuildControls();
    InstallHostServices();
    mCommands.Register(mMenu);
}

frmMain::~frmMain() {
    mCommands.Unregister(mMenu);
    // Hand the desktop services back to the quiet stand-ins; the options stay
    // with whoever provides them.
    host::Services s = host::Current();
    if (s.status == this) {
        s.messages = nullptr;
        s.status = nullptr;
        s.cursor = nullptr;
        s.events = nullptr;
        s.saveProgress = nullptr;
        host::Install(s);
    }
}

void frmMain::InstallHostServices() {
    host::Services s = host::Current();
    s.messages = mServices.messages ? mServices.messages : mQtMessages.get();
    s.status = this;
    s.cursor = mCursor.get();
    s.events = mPump.get();
    s.saveProgress = mSaveProgress.get();
    host::Install(s);
}

// --- the window as designed ------------------------------------------------------

void frmMain::BuildControls() {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Sectrove"));
    // Close and minimise, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    content->installEventFilter(this);

    tvwDB = new browser::ui::CatalogueTree(content);
    tvwDB->setGeometry(0, 0, 200, 572);
    lvwDB = new browser::ui::CatalogueList(content);
    lvwDB->setGeometry(206, 0, 594, 572);
    StatusBox = new QGroupBox(content);
    StatusBox->setObjectName(QStringLiteral("StatusBox"));
    StatusBox->setGeometry(0, 572, 800, 28);
    MsgText = new QLabel(QStringLiteral("Untitled"), StatusBox);
    MsgText->setObjectName(QStringLiteral("MsgText"));
    MsgText->setGeometry(browser::kStatusTextInset, 0, 760, browser::kStatusHeight);
    MsgText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    MsgText->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette black = MsgText->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    MsgText->setPalette(black);
    Rectangle1 = new browser::ui::SplitterBar(content);
    Rectangle1->setGeometry(200, 0, browser::kSplitterWidth, 572);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setObjectName(QStringLiteral("tmrRefresh"));
    tmrRefresh->setInterval(browser::kRefreshDelayMs);
    tmrRefresh->setSingleShot(true);
    // The serial link: its port, its menu commands and windows.
    serial::ui::LinkHostServices link;
    link.ports = mServices.ports;
    mLink = new serial::ui::LinkHost(mMenu, this, std::move(link));

    resize(browser::kDefaultWidth, browser::kDefaultHeight);
    setMinimumSize(browser::kMinWindowWidth, browser::kMinWindowHeight);
    setMaximumSize(browser::kMaxWindowSize, browser::kMaxWindowSize);
    setTabOrder(tvwDB, lvwDB);

    const bool drops = static_cast<bool>(mServices.importer);
    tvwDB->SetAcceptsHostItems(drops);
    lvwDB->SetAcceptsHostItems(drops);

    connect(tvwDB, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int column) { tvwDB_CellClick(TreeRowIndex(item), column); });
    // A row made current by the keyboard lists its directory, as a click does.
    connect(tvwDB, &browser::ui::CatalogueTree::rowMadeCurrentByKey, this,
            [this](QTreeWidgetItem* item) { tvwDB_CellClick(TreeRowIndex(item), 0); });
    connect(tvwDB, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { tvwDB_ExpandRow(item); });
    connect(tvwDB, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { tvwDB_CollapseRow(item); });
    connect(tvwDB, &browser::ui::DropTargetView::pointerMoved, this, [this](const QPoint& p) { tvwDB_MouseMove(p); });
    connect(tvwDB, &browser::ui::DropTargetView::pointerReleased, this, [this](const QPoint&) { tvwDB_MouseUp(); });
    connect(tvwDB, &browser::ui::DropTargetView::hostItemsDropped, this,
            [this](const QStringList& paths, const QStringList& others, const QPoint& p) {
                tvwDB_MouseMove(p);
                tvwDB_DropObject(DroppedPaths(paths), Texts(others));
            });
    connect(lvwDB, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem* item, int column) {
        lvwDB_CellClick(lvwDB->indexOfTopLevelItem(item), column);
    });
    // What the commands act on follows the highlight and the focus frame however
    // they move: a press, the arrows (with Shift or Ctrl too), Home, End, the
    // Page keys, typing the start of a name, Select All.
    connect(lvwDB, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
        FollowListRows();
    });
    connect(lvwDB, &QTreeWidget::itemSelectionChanged, this, [this] { FollowListRows(); });
    connect(lvwDB, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { lvwDB_DoubleClick(); });
    // Return on a row is its double-click: the row with the focus frame is
    // taken as clicked first, highlighted alone as a click highlights it, even
    // when the frame was moved off the highlight.
    connect(lvwDB, &browser::ui::CatalogueList::rowReturnPressed, this, [this](QTreeWidgetItem* item) {
        lvwDB->setCurrentItem(item, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        lvwDB_CellClick(lvwDB->indexOfTopLevelItem(item), 0);
        lvwDB_DoubleClick();
    });
    connect(lvwDB, &browser::ui::DropTargetView::hostItemsDropped, this,
            [this](const QStringList& paths, const QStringList& others, const QPoint&) {
                lvwDB_DropObject(DroppedPaths(paths), Texts(others));
            });
    connect(Rectangle1, &browser::ui::SplitterBar::pressedAt, this, [this](int x) { Rectangle1_MouseDown(x); });
    connect(Rectangle1, &browser::ui::SplitterBar::draggedTo, this, [this](int x) { Rectangle1_MouseDrag(x); });
    connect(tmrRefresh, &QTimer::timeout, this, [this] { tmrRefresh_Action(); });
}

// --- start-up and close ------------------------------------------------------------

void frmMain::Event_Open() {
    XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    XMLPreferences::WritePrefFile();

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->size() : QSize(browser::kDefaultWidth, browser::kDefaultHeight);
    // The stored values may be anything, and may come from another scale or
    // another screen: the whole window, frame and all, is brought onto the
    // screen it opens on.
    const browser::Placement p = browser::StoredPlacement(screenSize.width(), screenSize.height());
    app::ui::RestorePlace(*this, {p.left, p.top, p.width, p.height}, app::ui::Corner::Frame);
    show();

    Module1::Init();
    mCommands.MakeBlankStartDisc();
    RebuildTree();

    Module1::gSerialPort = 0;
    mLink->SetUpAfterFirstPaint();

    app::RestoreOptions(mMenu, [](const std::string& key, bool defaultValue) {
        return XMLPreferences::GetPrefBoolean(key, defaultValue);
    });
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (mClosed) {
        event->accept();
        return;
    }
    // A long operation (a save with progress, a card format, backup or
    // restore) is still running and processing events: closing asks whether to
    // abort it. On Yes the window closes once the operation has unwound; on No
    // it stays.
    if (ops::Busy()) {
        event->ignore();
        if (host::AskYesNo(ops::AbortQuestion())) {
            ops::RequestAbort();
            ops::WhenFree([this] { QTimer::singleShot(0, this, [this] { close(); }); });
        }
        return;
    }
    if (Event_CancelClose()) {
        event->ignore();
        return;
    }
    Event_Close();
    event->accept();
}

bool frmMain::Event_CancelClose() {
    if (!Module1::gDirty) return false;
    if (!QuerySaveChanges()) {
        // The save question dismissed, or a save that was cancelled or failed:
        // nothing is discarded and the window stays.
        return true;
    }
    // Answered: the close itself does not ask again.
    Module1::gDirty = false;
    return false;
}

void frmMain::Event_Close() {
    // Normally answered by the close request already; the close goes on.
    if (Module1::gDirty) static_cast<void>(QuerySaveChanges());
    mLink->ProgramClosing();
    const app::WindowPlace chosen = app::ui::ChosenPlace(*this, app::ui::Corner::Frame);
    browser::StorePlacement({chosen.left, chosen.top, chosen.width, chosen.height});
    app::StoreOptions(mMenu, [](const std::string& key, bool value) { XMLPreferences::SetPrefBoolean(key, value); });
    XMLPreferences::WritePrefFile();
    // A hard-disc image or card partition is closed; what it held unsaved was
    // let go by the answer to the save question.
    if (Module1::DiscImg && Module1::DiscImg->IsFileBacked()) Module1::DiscImg->CloseFile();
    mClosed = true;
    mServices.quit(0);
}

// --- disc operations -----------------------------------------------------------------

bool frmMain::OpenDisc(const std::filesystem::path& file) { return mCommands.OpenDisc(file); }
bool frmMain::DiscSave(const std::filesystem::path& file) { return mCommands.DiscSave(file); }
bool frmMain::QuerySaveChanges() { return mCommands.QuerySaveChanges(); }

app::FileListAccess frmMain::FileList() const {
    app::FileListAccess access;
    access.rowCount = [this] { return static_cast<std::int64_t>(lvwDB->topLevelItemCount()); };
    access.cellText = [this](std::int64_t row, int column) -> std::string {
        if (row < 0 || row >= lvwDB->topLevelItemCount()) return {};
        return lvwDB->topLevelItem(static_cast<int>(row))->text(column).toStdString();
    };
    access.entryOf = [this](std::int64_t row) { return ListEntry(row); };
    return access;
}

// --- status line and title ------------------------------------------------------------

void frmMain::SetStatusText(const std::string& text) { MsgText->setText(QString::fromStdString(text)); }
void frmMain::SetTitle(const std::string& title) {
    mTitle = title;
    setWindowTitle(browser::ui::VisibleText(QString::fromStdString(title)));
}
std::string frmMain::Title() const { return mTitle; }

// --- the directory tree -----------------------------------------------------------------

QList<QTreeWidgetItem*> frmMain::TreeItems(const std::vector<browser::TreeRow>& rows) const {
    QList<QTreeWidgetItem*> top;
    if (rows.empty()) return top;
    const int base = rows.front().depth;
    std::vector<QTreeWidgetItem*> lastAt;  // the last item made on each level
    for (const browser::TreeRow& row : rows) {
        const auto level = static_cast<std::size_t>(std::max(0, row.depth - base));
        QTreeWidgetItem* item = browser::ui::MakeTreeItem(row);
        item->setIcon(0, PictureIcon(row.folder ? Picture::Open : Picture::Closed));
        item->setChildIndicatorPolicy(row.folder ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
        if (level == 0 || level > lastAt.size()) top.append(item);
        else lastAt[level - 1]->addChild(item);
        lastAt.resize(level + 1);
        lastAt[level] = item;
    }
    return top;
}

void frmMain::ExpandFolders(const QList<QTreeWidgetItem*>& items) {
    const bool filling = mFillingTree;
    mFillingTree = true;
    for (QTreeWidgetItem* item : items) {
        if (item->childCount() == 0) continue;
        item->setExpanded(true);
        QList<QTreeWidgetItem*> children;
        for (int i = 0; i < item->childCount(); ++i) children.append(item->child(i));
        ExpandFolders(children);
    }
    mFillingTree = filling;
}

void frmMain::ReindexTree() {
    mTreeRows.clear();
    for (QTreeWidgetItemIterator it(tvwDB); *it; ++it) {
        (*it)->setData(0, kRowIndexRole, static_cast<qlonglong>(mTreeRows.size()));
        mTreeRows.push_back(*it);
    }
}

QTreeWidgetItem* frmMain::TreeRow(std::int64_t row) const {
    if (row < 0 || row >= TreeRowCount()) return nullptr;
    return mTreeRows[static_cast<std::size_t>(row)];
}

std::int64_t frmMain::TreeRowIndex(const QTreeWidgetItem* item) const {
    if (!item) return -1;
    const QVariant v = item->data(0, kRowIndexRole);
    return v.isValid() ? v.toLongLong() : -1;
}

std::int64_t frmMain::TreeRowAt(const QPoint& pos) const { return TreeRowIndex(tvwDB->itemAt(pos)); }

void frmMain::RebuildTree() {
    Module1::gRebuildTree = false;
    MakeRootColumns();
    browser::ShowWindowTitle();
    host::SetWaitCursor(true);
    mFillingTree = true;
    tvwDB->clear();
    mTreeRows.clear();
    const QList<QTreeWidgetItem*> top = TreeItems(browser::BuildDirectoryTree());
    tvwDB->addTopLevelItems(top);
    ExpandFolders(top);
    mFillingTree = false;
    ReindexTree();
    host::SetWaitCursor(false);
    Module3::ShowFree();
    Module1::mSelectedNode = 2;
    Module1::gSelectedNode = 0;
    // The root alone is selected, whatever modifier keys are held (the Ctrl of
    // the shortcut that ran the command).
    if (QTreeWidgetItem* root = TreeRow(0))
        tvwDB->setCurrentItem(root, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    GetRootTitles();
}

void frmMain::tvwDB_ExpandRow(QTreeWidgetItem* item) {
    if (mFillingTree || !item || item->childCount() > 0) return;
    // The subtree is read afresh from the disc. Directories the tree already
    // shows expanded are not entered again, so a damaged catalogue stays finite.
    std::set<std::int64_t> shown;
    for (QTreeWidgetItem* row : mTreeRows) {
        if (row != item && row->isExpanded()) shown.insert(SectorOf(row));
    }
    const int depth = DepthOf(item);
    const QList<QTreeWidgetItem*> children = TreeItems(browser::SubtreeRows(SectorOf(item), depth, shown));
    item->addChildren(children);
    ExpandFolders(children);
    ReindexTree();
}

void frmMain::tvwDB_CollapseRow(QTreeWidgetItem* item) {
    if (mFillingTree || !item) return;
    qDeleteAll(item->takeChildren());
    ReindexTree();
}

bool frmMain::tvwDB_CellClick(std::int64_t row, int column) {
    if (column != 0) return false;
    const QTreeWidgetItem* item = TreeRow(row);
    if (!item) return false;
    Module1::gSelectedNode = row;
    Module1::mSelectedNode = SectorOf(item);
    GetRootTitles();
    return false;
}

// --- the file list --------------------------------------------------------------------

void frmMain::MakeRootColumns() {
    lvwDB->setColumnCount(browser::kFileListColumns);
    QStringList headings;
    for (const char* h : browser::kFileListHeadings) headings << QString::fromLatin1(h);
    lvwDB->setHeaderLabels(headings);
    lvwDB->ApplyColumnWidths();
    lvwDB->header()->setSortIndicator(0, Qt::AscendingOrder);
}

void frmMain::GetRootTitles() {
    host::SetWaitCursor(true);
    browser::ShowWindowTitle();
    Module1::mSelectedItem = -1;
    lvwDB->clear();
    QList<QTreeWidgetItem*> items;
    for (const browser::FileListRow& row : browser::FileListOf(Module1::mSelectedNode)) {
        QTreeWidgetItem* item = browser::ui::MakeListItem(row);
        item->setIcon(0, PictureIcon(row.directory ? Picture::Closed : Picture::Leaf));
        items.append(item);
    }
    lvwDB->addTopLevelItems(items);
    lvwDB->FitColumnsToTexts();
    Module3::ShowFree();
    if (!items.isEmpty()) {
        lvwDB->setCurrentItem(items.front(), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        Module1::mSelectedItem = 0;
    }
    host::SetWaitCursor(false);
}

std::optional<adfs::Entry> frmMain::ListEntry(std::int64_t row) const {
    if (row < 0 || row >= lvwDB->topLevelItemCount()) return std::nullopt;
    return browser::ui::RowEntry(lvwDB->topLevelItem(static_cast<int>(row)));
}

commands::ListRows frmMain::ListRows() const {
    commands::ListRows rows;
    QTreeWidget* list = lvwDB;
    rows.rowCount = [list] { return static_cast<std::int64_t>(list->topLevelItemCount()); };
    rows.cellText = [list](std::int64_t row, int column) -> std::string {
        if (row < 0 || row >= list->topLevelItemCount()) return {};
        return list->topLevelItem(static_cast<int>(row))->text(column).toStdString();
    };
    rows.isSelected = [list](std::int64_t row) {
        return row >= 0 && row < list->topLevelItemCount() && list->topLevelItem(static_cast<int>(row))->isSelected();
    };
    rows.setCellText = [list](std::int64_t row, int column, const std::string& text) {
        if (row < 0 || row >= list->topLevelItemCount()) return;
        list->topLevelItem(static_cast<int>(row))->setText(column, browser::ui::CellText(text));
    };
    rows.entryOf = [this](std::int64_t row) { return ListEntry(row); };
    return rows;
}

std::int64_t frmMain::FocusRow() const {
    QTreeWidgetItem* focus = lvwDB->currentItem();
    return focus ? lvwDB->indexOfTopLevelItem(focus) : -1;
}

commands::ActedRows frmMain::ActedListRows() const { return commands::RowsActedOn(ListRows(), FocusRow()); }

void frmMain::FollowListRows() { Module1::mSelectedItem = ActedListRows().primary; }

bool frmMain::lvwDB_CellClick(std::int64_t row, int column) {
    // The pressed row is the focus row now; with others highlighted beside it
    // (Ctrl or Shift held) the commands act on the highlight.
    if (row >= 0) FollowListRows();
    return false;
}

void frmMain::lvwDB_DoubleClick() {
    const std::int64_t selected = Module1::mSelectedItem;
    if (selected < 0 || selected >= lvwDB->topLevelItemCount()) return;
    const QTreeWidgetItem* item = lvwDB->topLevelItem(static_cast<int>(selected));
    const std::int64_t sector = SectorOf(item);
    if (sector < 0) return;
    Module1::mSelectedNode = sector;
    // The entered directory's tree row becomes the selected one; when the tree
    // does not show it, no tree row is selected.
    Module1::gSelectedNode = -1;
    for (std::size_t i = 0; i < mTreeRows.size(); ++i) {
        const bool match = SectorOf(mTreeRows[i]) == sector;
        mTreeRows[i]->setSelected(match);
        if (match) Module1::gSelectedNode = static_cast<std::int64_t>(i);
    }
    GetRootTitles();
}

// --- dropping host files ------------------------------------------------------------

std::vector<std::filesystem::path> frmMain::DroppedPaths(const QStringList& paths) const {
    std::vector<std::filesystem::path> items;
    items.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& p : paths) items.emplace_back(QFile::encodeName(p).toStdString());
    return items;
}

std::vector<std::string> frmMain::Texts(const QStringList& texts) {
    std::vector<std::string> out;
    for (const QString& t : texts) out.push_back(t.toStdString());
    return out;
}

void frmMain::tvwDB_MouseMove(const QPoint& pos) {
    const std::int64_t row = TreeRowAt(pos);
    Module1::gDropRow = row >= 0 ? row : -1;
}

void frmMain::tvwDB_MouseUp() { Module1::gDropRow = -1; }

void frmMain::tvwDB_DropObject(const std::vector<std::filesystem::path>& items,
                               const std::vector<std::string>& others) {
    if (!mServices.importer || ops::Busy()) return;
    const browser::TreeRowsAccess tree{
        [this] { return TreeRowCount(); },
        [this](std::int64_t row) { return SectorOf(TreeRow(row)); },
    };
    if (browser::DropInto(browser::TreeDropTarget(tree), items, mServices.importer, others)) StartRefresh();
}

void frmMain::lvwDB_DropObject(const std::vector<std::filesystem::path>& items,
                               const std::vector<std::string>& others) {
    if (!mServices.importer || ops::Busy()) return;
    if (browser::DropInto(browser::ListDropTarget(), items, mServices.importer, others)) StartRefresh();
}

void frmMain::StartRefresh() { tmrRefresh->start(); }

void frmMain::tmrRefresh_Action() { browser::RefreshAfterDrop(*this); }

// --- layout ------------------------------------------------------------------------------

void frmMain::SizeControls(int split) {
    const QWidget* content = centralWidget();
    // The status bar grows where the desktop's font needs a taller line.
    const int statusHeight = std::max(browser::kStatusHeight, MsgText->sizeHint().height());
    const auto layout = browser::LayoutFor(split, content->width(), content->height(), statusHeight);
    if (!layout) return;
    auto place = [](QWidget* w, const browser::Rect& r) { w->setGeometry(r.left, r.top, r.width, r.height); };
    place(tvwDB, layout->tree);
    place(lvwDB, layout->list);
    place(Rectangle1, layout->splitter);
    place(StatusBox, layout->statusBar);
    MsgText->setGeometry(browser::kStatusTextInset, 0, layout->statusTextWidth, layout->statusBar.height);
}

void frmMain::Event_Resized() {
    // Never narrower than its minimum, which gives way on a screen narrower than it.
    if (width() < minimumWidth()) resize(minimumWidth(), height());
    SizeControls(Rectangle1->x());
}

bool frmMain::Rectangle1_MouseDown(int x) {
    Module1::gX = x;
    return true;
}

void frmMain::Rectangle1_MouseDrag(int x) {
    SizeControls(browser::DraggedSplit(Rectangle1->x(), x, static_cast<int>(Module1::gX)));
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize) Event_Resized();
    return QMainWindow::eventFilter(watched, event);
}
