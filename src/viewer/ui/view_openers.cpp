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

commands::ViewCommands& InstallViewCommands(app::MainMenu& menu, app::FileListAccess list) {
    static std::unique_ptr<commands::ViewCommands> installed;
    installed = std::make_unique<commands::ViewCommands>(list, [list](int kind) {
        OpenTextView(kind, [list, kind] { return commands::SelectedSubject(kind, list); });
    });
    installed->Register(menu);
    return *installed;
}

}  // namespace viewer::ui
