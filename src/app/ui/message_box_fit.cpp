#include "app/ui/message_box_fit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <algorithm>

#include "disc/ui/title_width.h"

namespace app::ui {

namespace {

// Room kept on the screen for the window manager's borders beside the box,
// and for its title bar and borders above and below it.
constexpr int kSideAllowance = 16;
constexpr int kFrameAllowance = 64;
// The width a message box gives a text that wraps: half the screen, at most
// 500 (a box is never narrower once its text wraps).
int WrappedWidth(const QRect& area) { return std::min(area.width() / 2, 500); }

QRect AreaOf(const QMessageBox& box) {
    const QScreen* screen = box.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void FitTitle(QMessageBox& box, QGridLayout& grid, const QRect& area) {
    // A box without a title of its own is titled with the program's name, as
    // the window manager would title it: that is the title it must fit.
    if (box.windowTitle().isEmpty()) box.setWindowTitle(QGuiApplication::applicationDisplayName());
    const QMargins margins = grid.contentsMargins();
    int width = host::ui::TitleBarWidth(box.windowTitle());
    // A title wider than the screen is cut however wide the box is, and the
    // box would make itself as wide as the screen for it, its borders beyond
    // the screen's sides: such a title is cut here, in its middle, to what the
    // screen shows.
    if (const int room = area.width() - kSideAllowance; !area.isEmpty() && width > room) {
        QFont bold = QApplication::font();
        bold.setBold(true);
        QString title = box.windowTitle();
        for (int text = room - host::ui::kTitleBarExtra; text > 0 && host::ui::TitleBarWidth(title) > room;
             text -= 8) {
            title = QFontMetrics(bold).elidedText(box.windowTitle(), Qt::ElideMiddle, text);
        }
        box.setWindowTitle(title);
        width = host::ui::TitleBarWidth(title);
    }
    width -= margins.left() + margins.right();
    if (width <= 0) return;
    grid.addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid.rowCount(), 0, 1,
                 grid.columnCount());
}

void FitScreen(QMessageBox& box, QGridLayout& grid, const QRect& area) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || area.isEmpty() || label->text().isEmpty()) return;
    const int index = grid.indexOf(label);
    if (index < 0) return;
    const QMargins margins = grid.contentsMargins();
    int width = WrappedWidth(area) - margins.left() - margins.right();
    if (const auto* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        icon && !icon->pixmap().isNull()) {
        width -= icon->sizeHint().width() + std::max(0, grid.horizontalSpacing());
    }
    const auto* buttons = box.findChild<QDialogButtonBox*>();
    const int below = buttons ? buttons->sizeHint().height() + std::max(0, grid.verticalSpacing()) : 0;
    const QFontMetrics font(label->font());
    const int most = std::max(area.height() - kFrameAllowance - margins.top() - margins.bottom() - below,
                              4 * font.lineSpacing());

    // The text, wrapped as the box would wrap it at its narrowest: no taller
    // than that in the box as shown, which is as wide or wider. A run that
    // cannot be broken (a long path) is as wide as it is however it wraps, and
    // the box would cut it at the screen's edge.
    auto* text = new QLabel(label->text());
    text->setTextFormat(label->textFormat());
    text->setWordWrap(true);
    text->setFont(label->font());
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const int widest = area.width() - kSideAllowance - margins.left() - margins.right();
    if (text->heightForWidth(width) <= most && text->minimumSizeHint().width() <= widest) {
        delete text;
        return;
    }
    // The text goes into a scrolling area of the box's narrowest width and no
    // taller than leaves the box on the screen. The box's own label stays,
    // hidden, with the text the box reports.
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName(QStringLiteral("messageScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    scroll->setWidget(text);
    scroll->setFixedSize(width, std::min(most, text->heightForWidth(width) +
                                                   scroll->horizontalScrollBar()->sizeHint().height()));
    int row = 0, column = 0, rows = 0, columns = 0;
    grid.getItemPosition(index, &row, &column, &rows, &columns);
    label->hide();
    grid.addWidget(scroll, row, column, rows, columns);
    // The box may be showing already, its other controls with it.
    scroll->show();
}

}  // namespace

void FitMessageBox(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const QRect area = AreaOf(box);
    FitTitle(box, *grid, area);
    FitScreen(box, *grid, area);
}

}  // namespace app::ui
