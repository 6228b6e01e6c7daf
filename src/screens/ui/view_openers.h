// The main menu's View As Mode 0 to 5 and View As Teletext commands: each opens
// a new screen or teletext view of the selected file-list row.
#pragma once

#include "app/application.h"

class QWidget;

namespace app {
class MainMenu;
}

namespace screens::ui {

// Registers the handlers of ViewAsModeMode0 ... ViewAsModeMode5 and
// FileViewAsTeletext. A command acts only while a row of `list` is selected.
void RegisterScreenViewers(app::MainMenu& menu, app::FileListAccess list);

// The openers the handlers run; each returns the new window, or null when no
// row is selected (or, for teletext, the font could not be read).
QWidget* OpenScreenView(int mode, const app::FileListAccess& list);
QWidget* OpenTeletextView(const app::FileListAccess& list);

}  // namespace screens::ui
