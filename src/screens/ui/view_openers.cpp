/*
 * Opens screen and teletext windows for the selected row and registers these openers under their
 * command names. Each opener checks the selection first, then creates a window that deletes itself
 * on close.
 */
#include "screens/ui/view_openers.h"

#include "commands/view_commands.h"
#include "disc/module1.h"
#include "screens/selected_file.h"
#include "screens/ui/frm_mode.h"
#include "screens/ui/frm_teletext.h"

namespace screens::ui {

namespace {
bool RowSelected(const app::FileListAccess& list) {
    return SelectedFileOf(list, Module1::mSelectedItem).has_value();
}
}  // namespace

QWidget* OpenScreenView(int mode, const app::FileListAccess& list) {
    if (!RowSelected(list)) return nullptr;
    auto* window = new frmMode(SelectedRowOf(list));
    // The mode is set before Show_File, so the view has it when the file is shown.
    window->Tag() = mode;
    window->show();
    window->Show_File();
    return window;
}

QWidget* OpenTeletextView(const app::FileListAccess& list) {
    if (!RowSelected(list)) return nullptr;
    auto* window = new frmTeletext(SelectedRowOf(list));
    if (!window->Event_Open()) return nullptr;  // the window closes and deletes itself
    window->show();
    return window;
}

void RegisterScreenViewers(app::FileListAccess list) {
    // There is no mode 3 opener. The lambdas copy mode and list, because they run after this
    // function has returned.
    for (int mode : {0, 1, 2, 4, 5})
        commands::RegisterWindowOpener("ViewAsModeMode" + std::to_string(mode), [mode, list] { OpenScreenView(mode, list); });
    commands::RegisterWindowOpener("FileViewAsTeletext", [list] { OpenTeletextView(list); });
}

}  // namespace screens::ui
