// Opening view windows, and wiring the view commands to the main menu bar.
//
// At start-up, after every subsystem has registered its producers
// (viewer::RegisterProducer) and its window openers
// (commands::RegisterWindowOpener), the program calls InstallViewCommands();
// from then on each view item whose window can be opened has its handler.
#pragma once

#include <QPointer>
#include <functional>

#include "app/application.h"
#include "viewer/view_sink.h"

class frmView;

namespace app {
class MainMenu;
}
namespace commands {
class ViewCommands;
}

namespace viewer::ui {

// A new view window of that kind: created, Tag set, shown, filled (Show_File).
// The result is null once the window has closed (a view written to disc).
QPointer<frmView> OpenTextView(int kind, std::function<viewer::ViewSubject()> subject);

// Registers the view items' handlers on the menu, each opening its view of the
// current selection of `list`. Returns the commands, which live for the run
// (the contextual menus call the same openers).
commands::ViewCommands& InstallViewCommands(app::MainMenu& menu, app::FileListAccess list);
// The commands InstallViewCommands() made (for the contextual menus); null before.
commands::ViewCommands* InstalledViewCommands();

}  // namespace viewer::ui
