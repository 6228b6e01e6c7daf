// Qt menu bars built from the main menu bar model.
//
// Each window that shows the main menu bar gets its own QMenuBar from
// BuildMenuBar(); all of them show the same model and follow every change of a
// check mark, an enabled state or a handler registration. Choosing an action runs
// MainMenu::Choose() with the item's name; the check mark of a check item changes
// only through its handler, never by Qt itself.
//
// Every QMenu and QAction carries its item's name as objectName, so
// bar->findChild<QAction*>("DiscOpenDiscImage") finds an item.
#pragma once

#include <functional>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace app {
class MainMenu;
}

namespace app::ui {

// A new QMenuBar showing the model. Before any top-level menu opens the model's
// update pass runs (menu enabling). The model must outlive the bar.
QMenuBar* BuildMenuBar(MainMenu& menu, QWidget* parent = nullptr);

// BuildMenuBar() installed as the window's menu bar.
void InstallMenuBar(QMainWindow* window, MainMenu& menu);

// What the quit item does of its own, after its handler (if registered) has run.
// By default every top-level window is asked to close, as a desktop quit does: the
// main window's close then ends the program.
void SetQuitAction(std::function<void()> quit);

}  // namespace app::ui
