/*
 * Keeps one ViewCommands for the run and puts its handlers on the menu; each text view receives a
 * function that works out its subject from the selection when called, so nothing is read at
 * installation.
 */
#include "commands/ui/view_wiring.h"

#include <memory>

#include "commands/view_commands.h"
#include "viewer/ui/view_openers.h"

namespace commands::ui {

namespace {
std::unique_ptr<ViewCommands>& Installed() {
    static std::unique_ptr<ViewCommands> installed;
    return installed;
}
}  // namespace

ViewCommands* InstalledViewCommands() { return Installed().get(); }

ViewCommands& InstallViewCommands(app::MainMenu& menu, app::FileListAccess list) {
    auto& installed = Installed();
    installed = std::make_unique<ViewCommands>(list, [list](int kind) {
        viewer::ui::OpenTextView(kind, [list, kind] { return SelectedSubject(kind, list); });
    });
    installed->Register(menu);
    return *installed;
}

}  // namespace commands::ui
