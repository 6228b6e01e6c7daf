// Every top-level window and dialog the application shows, its own and Qt's
// (file dialogs, message boxes, print dialogs), shows whole on the screen it
// opens on, whatever the scale: one placement, made as each window shows,
// rather than a call in each window.
//
// A window opens on the screen of the window it belongs to (its parent's, the
// active window's, or else the first window the application showed): a dialog
// over the main window on a second monitor opens on that monitor. A window
// restored at a stored place opens on the screen that shows most of that place
// (a place on no screen is centred on the main window's). It is shrunk to the
// screen's free area where it is larger, its minimum size lowered where that
// is larger, and its content put in a scrolling area where the content cannot
// shrink so far, so every control stays within reach. The window manager's
// frame is known only once it has framed the window, so a window is fitted as
// it shows and again, frame and all, when its frame first shows. A window the
// program resizes once it shows (a progress text or a list that grew) is
// fitted again; a size the window system gives it (the user's dragging) is
// left as it is.
//
// A size or place fitted to one screen is that screen's, not the user's: what
// a window stores when it closes comes from ChosenPlace.
#pragma once

#include <QRect>

#include "app/window_fit.h"

class QWidget;

namespace app::ui {

// Makes every window of the application fit its screen as it shows, and has
// Qt's own file dialogs used rather than the desktop's, which cannot be fitted.
// Idempotent; done for every application as it starts.
void FitEveryWindow();

// Whether a stored left and top are the corner of the frame (as move() and
// pos() take it) or of the content (as setGeometry() and geometry() do).
enum class Corner { Frame, Content };

// The whole of the screen a window opening now opens on (the screen of the
// active window, or else of the first window the application showed that is
// still up; the main screen before any): where a window without a stored
// place is centred.
QRect OpeningScreen();

// Puts `window` at a stored place and size (the content's), kept to the
// window's own minimum and maximum size and to +-its maximum in place; when
// it shows, it is fitted to the screens.
void RestorePlace(QWidget& window, const WindowPlace& stored, Corner corner);

// The place and size to store for `window`: where fitting moved or shrank it,
// or the program resized it, and the user has not moved or resized it since,
// the place or size it was restored at, opened with or last given by the
// user; otherwise where it is.
WindowPlace ChosenPlace(const QWidget& window, Corner corner);

}  // namespace app::ui
