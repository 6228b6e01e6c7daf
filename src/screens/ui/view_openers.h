// The windows of the View As Mode 0 to 5 and View As Teletext commands: each
// opens a new screen or teletext view of the selected file-list row.
#pragma once

#include "app/application.h"

class QWidget;

namespace screens::ui {

// Registers the window openers of ViewAsModeMode0 ... ViewAsModeMode5 and
// FileViewAsTeletext with the view commands (before they are installed). An
// opener acts only while the selected index names a row of `list`.
void RegisterScreenViewers(app::FileListAccess list);

// The openers the handlers run; each returns the new window, or null when no
// row is selected (or, for teletext, the font could not be read).
QWidget* OpenScreenView(int mode, const app::FileListAccess& list);
QWidget* OpenTeletextView(const app::FileListAccess& list);

}  // namespace screens::ui
