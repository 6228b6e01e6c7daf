// Windows wide enough for their whole title: the window manager draws the
// title in the title bar beside its buttons and cuts what does not fit
// ("Set File…tributes"). The sizes the windows are designed at are the
// smallest they take; a longer title, or a desktop's larger font, widens them.
#pragma once

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QWidget>
#include <algorithm>

namespace host::ui {

// Room beside the title: the window manager's close, minimise and maximise
// buttons, the window's icon and the margins between them.
inline constexpr int kTitleBarExtra = 150;

// The width a window needs to show `title` whole. Window managers commonly draw
// titles in the bold desktop font; the wider of that and the title bar font of
// Qt's own subwindows is taken.
inline int TitleBarWidth(const QString& title) {
    QFont font = QApplication::font();
    font.setBold(true);
    QFont bar = QApplication::font("QMdiSubWindowTitleBar");
    bar.setBold(true);
    const int text = std::max(QFontMetrics(font).horizontalAdvance(title), QFontMetrics(bar).horizontalAdvance(title));
    return text + kTitleBarExtra;
}

// Widens `window` to show its title whole: a window of fixed size stays fixed
// at the new width; a resizable one starts at it, and the user may still make
// it narrower.
inline void FitTitle(QWidget* window) {
    const int needed = TitleBarWidth(window->windowTitle());
    if (window->width() >= needed) return;
    if (window->minimumWidth() == window->maximumWidth()) window->setFixedWidth(needed);
    else window->resize(needed, window->height());
}

}  // namespace host::ui
