// Wiring the view commands to the main menu bar.
//
// At start-up, after every subsystem has registered its producers
// (viewer::RegisterProducer) and its window openers
// (commands::RegisterWindowOpener), the program calls InstallViewCommands();
// from then on each view item whose window can be opened has its handler. The
// text views open in the viewer's window (viewer::ui::OpenTextView), which
// knows nothing of the commands.
#pragma once

#include "app/application.h"

namespace app {
class MainMenu;
}

namespace commands {
class ViewCommands;
}

namespace commands::ui {

// Registers the view items' handlers on the menu, each opening its view of the
// current selection of `list`. Returns the commands, which live for the run
// (the contextual menus call the same openers).
ViewCommands& InstallViewCommands(app::MainMenu& menu, app::FileListAccess list);
// The commands InstallViewCommands() made (for the contextual menus); null before.
ViewCommands* InstalledViewCommands();

}  // namespace commands::ui
