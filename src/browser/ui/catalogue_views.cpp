#include "browser/ui/catalogue_views.h"

// Qt
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
// Std
#include <array>

#include "browser/file_list.h"
#include "disc/operation_gate.h"

namespace browser::ui {

const QIcon& PictureIcon(Picture picture) {
    static std::array<QIcon, 3> icons;
    static std::array<bool, 3> loaded{};
    static const std::array<const char*, 3> files{":/pictures/OPEN.GIF", ":/pictures/CLOSED.GIF", ":/pictures/LEAF.GIF"};
    const auto k = static_cast<std::size_t>(picture);
    if (!loaded[k]) {
        icons[k] = QIcon(QString::fromLatin1(files[k]));
        loaded[k] = true;
    }
    return icons[k];
}

// --- DropTargetView ------------------------------------------------------------

DropTargetView::DropTargetView(QWidget* parent) : QTreeWidget(parent) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    setDropIndicatorShown(false);
    // Both views: several rows selectable, a vertical scroll bar only while
    // needed, no editing by the user, a border.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformRowHeights(true);
    setFrameShape(QFrame::StyledPanel);
}

bool DropTargetView::TakesDrop(const QMimeData* mime) const {
    // While a long operation runs, the catalogue is not to be changed under it.
    return mAccepts && !ops::Busy() && mime && mime->hasUrls();
}

void DropTargetView::dragEnterEvent(QDragEnterEvent* event) {
    if (TakesDrop(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void DropTargetView::dragMoveEvent(QDragMoveEvent* event) {
    if (!TakesDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    emit pointerMoved(event->position().toPoint());
    event->acceptProposedAction();
}

void DropTargetView::dropEvent(QDropEvent* event) {
    if (!TakesDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    event->acceptProposedAction();
    emit hostItemsDropped(paths, event->position().toPoint());
}

void DropTargetView::mouseMoveEvent(QMouseEvent* event) {
    emit pointerMoved(event->position().toPoint());
    QTreeWidget::mouseMoveEvent(event);
}

void DropTargetView::mouseReleaseEvent(QMouseEvent* event) {
    emit pointerReleased(event->position().toPoint());
    QTreeWidget::mouseReleaseEvent(event);
}

// --- CatalogueTree -------------------------------------------------------------

CatalogueTree::CatalogueTree(QWidget* parent) : DropTargetView(parent) {
    setObjectName(QStringLiteral("tvwDB"));
    setColumnCount(3);
    setHeaderHidden(true);
    setColumnHidden(1, true);
    setColumnHidden(2, true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
}

// --- CatalogueList -------------------------------------------------------------

CatalogueList::CatalogueList(QWidget* parent) : DropTargetView(parent) {
    setObjectName(QStringLiteral("lvwDB"));
    setColumnCount(kFileListColumns);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
}

void CatalogueList::ApplyColumnWidths() {
    const int width = viewport()->width();
    for (int c = 0; c < kFileListColumns; ++c) setColumnWidth(c, width * kFileListWidths[static_cast<std::size_t>(c)] / 100);
}

// --- SplitterBar ---------------------------------------------------------------

SplitterBar::SplitterBar(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("Rectangle1"));
    // A raised bar in the system's bevel and fill colours.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    setCursor(Qt::SplitHCursor);
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    emit pressedAt(event->position().toPoint().x());
    event->accept();
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) return QFrame::mouseMoveEvent(event);
    emit draggedTo(event->position().toPoint().x());
    event->accept();
}

}  // namespace browser::ui
