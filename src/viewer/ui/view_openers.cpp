#include "viewer/ui/view_openers.h"

#include <memory>

#include "commands/view_commands.h"
#include "viewer/ui/frm_view.h"

namespace viewer::ui {

QPointer<frmView> OpenTextView(int kind, std::function<viewer::ViewSubject()> subject) {
    QPointer<frmView> window = new frmView;
    window->Tag = kind;
    window->SetSubjectSource(std::move(subject));
    window->show();
    window->Show_File();
    return window;
}

namespace {
std::unique_ptr<commands::ViewCommands>& Installed() {
    static std::unique_ptr<commands::ViewCommands> installed;
    return installed;
}
}  // namespace

commands::ViewCommands* InstalledViewCommands() { return Installed().get(); }

commands::ViewCommands& InstallViewCommands(app::MainMenu& menu, app::FileListAccess list) {
    auto& installed = Installed();
    installed = std::make_unique<commands::ViewCommands>(list, [list](int kind) {
        OpenTextView(kind, [list, kind] { return commands::SelectedSubject(kind, list); });
    });
    installed->Register(menu);
    return *installed;
}

}  // namespace viewer::ui
