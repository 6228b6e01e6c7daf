// The File menu of the screen and teletext views: one builder makes the same
// menu bar for every window of a kind, and each window routes the items to its
// own handlers, so a command acts on the window whose menu was used.
#pragma once

#include <QString>
#include <functional>

class QMainWindow;

namespace screens::ui {

struct ViewerMenuTexts {
    QString save, print, close;
};
// "&Save File...", "&Print File", "&Close".
ViewerMenuTexts ScreenMenuTexts();
// "Save File...", "Print File", "Close".
ViewerMenuTexts TeletextMenuTexts();

// Builds "&File" with the items mnuFileSave, mnuFilePrint and mnuFileClose
// (no shortcuts) on the window's menu bar, each calling its handler.
void BuildViewerMenu(QMainWindow* window, const ViewerMenuTexts& texts, std::function<bool()> save,
                     std::function<bool()> print, std::function<bool()> close);

}  // namespace screens::ui
