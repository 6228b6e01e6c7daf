// The controls of the main window: the directory tree, the file list and the
// splitter between them. They only report what the user does (a drop with its
// host files, the pointer over the tree, a splitter drag); frmMain decides.
#pragma once

#include <QFrame>
#include <QIcon>
#include <QStringList>
#include <QTreeWidget>
#include <functional>

class QMimeData;

namespace browser::ui {

// The pictures of the tree and list rows, loaded the first time each is needed.
enum class Picture { Open, Closed, Leaf };
const QIcon& PictureIcon(Picture picture);

// What the two catalogue views have in common: host files and folders dropped
// on them. Drops are taken only while the window accepts them.
class DropTargetView : public QTreeWidget {
    Q_OBJECT
public:
    explicit DropTargetView(QWidget* parent = nullptr);

    // Whether drags of host items are taken now.
    void SetAcceptsHostItems(bool accepts) { mAccepts = accepts; }

    // Rows dragged out of the view: when a drag starts, `source` writes what the
    // drag carries and returns it (the view owns it from then on), or null for
    // no drag. Unset: rows cannot be dragged out.
    using DragSource = std::function<QMimeData*()>;
    void SetDragSource(DragSource source);

signals:
    // Host items dropped at `pos` (viewport coordinates), as local paths in the
    // order the drop offers them; `others` holds, as the drop gives them, the
    // items that name no local file (another scheme's URL, a name without one).
    void hostItemsDropped(const QStringList& paths, const QStringList& others, const QPoint& pos);
    // The pointer moved over the view, with or without a drag (viewport coordinates).
    void pointerMoved(const QPoint& pos);
    // A mouse button was released over the view.
    void pointerReleased(const QPoint& pos);
    // The contextual menu is asked for: by the pointer at `pos` (viewport
    // coordinates), or by the keyboard (the menu key, Shift+F10), which leaves
    // where it opens to the rows the menu acts on.
    void contextMenuAsked(const QPoint& pos, bool byKeyboard);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool TakesDrop(const QMimeData* mime) const;
    bool mAccepts = false;
    DragSource mDragSource;
};

// The directory tree: three columns (name, start sector, parent's start
// sector), only the first shown, no header.
class CatalogueTree final : public DropTargetView {
    Q_OBJECT
public:
    explicit CatalogueTree(QWidget* parent = nullptr);

signals:
    // A row became the current row by the keyboard (arrows, Home, End, typing).
    void rowMadeCurrentByKey(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The file list: seven columns with a header, no expandable rows. When the
// columns are wider than the list, it scrolls sideways.
class CatalogueList final : public DropTargetView {
    Q_OBJECT
public:
    explicit CatalogueList(QWidget* parent = nullptr);
    // Sets the column widths from their percentages of the visible width, each
    // at least as wide as its heading.
    void ApplyColumnWidths();
    // Widens the columns whose texts need more room than they have.
    void FitColumnsToTexts();

signals:
    // Return or Enter on the current row.
    void rowReturnPressed(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Shows names and titles with their control characters as visible
// placeholders (a line feed as U+240A), never as line breaks.
QString VisibleText(const QString& text);

// The 6-pixel bar between the tree and the list, drawn raised. Dragging it
// reports the split the pointer asks for.
class SplitterBar final : public QFrame {
    Q_OBJECT
public:
    explicit SplitterBar(QWidget* parent = nullptr);

signals:
    void pressedAt(int x);
    void draggedTo(int x);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

}  // namespace browser::ui
