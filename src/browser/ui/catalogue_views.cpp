#include "browser/ui/catalogue_views.h"

// Qt
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QUrl>
// Std
#include <algorithm>
#include <array>

#include "browser/file_list.h"
#include "disc/operation_gate.h"

namespace browser::ui {
namespace {

// Draws every cell through VisibleText(); the cells keep the true names for
// whoever reads them.
class VisibleTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale& locale) const override {
        // Before the base class would turn a line feed into a line break.
        if (value.typeId() == QMetaType::QString) return VisibleText(value.toString());
        return QStyledItemDelegate::displayText(value, locale);
    }
};

}  // namespace

QString VisibleText(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20) shown += QChar(char16_t(0x2400 + u));      // the Control Pictures block
        else if (u == 0x7F) shown += QChar(char16_t(0x2421));    // DEL
        else if (c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029) shown += QChar(char16_t(0xFFFD));
        else shown += c;
    }
    return shown;
}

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
    setItemDelegate(new VisibleTextDelegate(this));
}

void DropTargetView::SetDragSource(DragSource source) {
    mDragSource = std::move(source);
    setDragEnabled(static_cast<bool>(mDragSource));
}

void DropTargetView::startDrag(Qt::DropActions) {
    if (!mDragSource) return;
    QMimeData* mime = mDragSource();
    if (!mime) return;
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
}

bool DropTargetView::TakesDrop(const QMimeData* mime) const {
    // While a long operation runs, the catalogue is not to be changed under it.
    return mAccepts && !ops::Busy() && mime && mime->hasUrls();
}

void DropTargetView::dragEnterEvent(QDragEnterEvent* event) {
    // Rows dragged out of this view are not dropped back into it.
    if (TakesDrop(event->mimeData()) && event->source() != this) event->acceptProposedAction();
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
    QStringList paths, others;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
        else others << url.toDisplayString();
    }
    event->acceptProposedAction();
    emit hostItemsDropped(paths, others, event->position().toPoint());
}

void DropTargetView::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    emit contextMenuAsked(event->pos(), event->reason() == QContextMenuEvent::Keyboard);
}

void DropTargetView::keyPressEvent(QKeyEvent* event) {
    // The menu key and Shift+F10 ask for the contextual menu as the keyboard
    // does, where the platform does not turn the key into that request itself
    // (a platform that does opens the menu before the key arrives, and the key
    // then goes to the menu).
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Menu && mods == Qt::NoModifier) ||
        (event->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
        event->accept();
        const QRect current = visualRect(currentIndex());
        const QPoint at = current.isValid() ? current.center() : QPoint(0, 0);
        QContextMenuEvent asked(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at), event->modifiers());
        QCoreApplication::sendEvent(this, &asked);
        return;
    }
    QTreeWidget::keyPressEvent(event);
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

void CatalogueTree::keyPressEvent(QKeyEvent* event) {
    QTreeWidgetItem* before = currentItem();
    DropTargetView::keyPressEvent(event);
    if (QTreeWidgetItem* now = currentItem(); now && now != before) emit rowMadeCurrentByKey(now);
}

// --- CatalogueList -------------------------------------------------------------

CatalogueList::CatalogueList(QWidget* parent) : DropTargetView(parent) {
    setObjectName(QStringLiteral("lvwDB"));
    setColumnCount(kFileListColumns);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    header()->setStretchLastSection(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
}

void CatalogueList::ApplyColumnWidths() {
    const int width = viewport()->width();
    for (int c = 0; c < kFileListColumns; ++c) {
        const int share = width * kFileListWidths[static_cast<std::size_t>(c)] / 100;
        setColumnWidth(c, std::max(share, header()->sectionSizeHint(c)));
    }
}

void CatalogueList::FitColumnsToTexts() {
    for (int c = 0; c < kFileListColumns; ++c) {
        const int needed = std::max(sizeHintForColumn(c), header()->sectionSizeHint(c));
        if (columnWidth(c) < needed) setColumnWidth(c, needed);
    }
}

void CatalogueList::keyPressEvent(QKeyEvent* event) {
    // Return that ends a name edit comes here once the editor has taken it: it
    // ends the edit and is not the row's double-click.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem() &&
        state() != QAbstractItemView::EditingState) {
        emit rowReturnPressed(currentItem());
        event->accept();
        return;
    }
    DropTargetView::keyPressEvent(event);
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
