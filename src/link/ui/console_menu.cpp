#include "link/ui/console_menu.h"

#include <QWidget>

#include "app/main_menu.h"
#include "link/ui/frm_cli.h"
#include "link/ui/program_window.h"

namespace serial::ui {

ConsoleMenu::ConsoleMenu(QWidget* mainWindow, app::MainMenu& menu, PortLister ports, Runner runner)
    : mMainWindow(mainWindow), mMenu(menu), mRunner(std::move(runner)), mCommands(std::move(ports), *this) {
    mCommands.Register(mMenu);
}

ConsoleMenu::~ConsoleMenu() { mCommands.Unregister(mMenu); }

void ConsoleMenu::Run(QDialog& window) {
    if (mRunner) mRunner(window);
    else window.exec();
}

void ConsoleMenu::ShowConsole() {
    if (mConsole) {
        // The one console already open.
        mConsole->raise();
        mConsole->activateWindow();
        return;
    }
    frmCLI console(mMainWindow);
    mConsole = &console;
    Run(console);
    mConsole = nullptr;
    // File > Quit: the program closes through its main window, with its save
    // question, the "Q" to the BBC and the preferences.
    if (console.QuitRequested() && mMainWindow) mMainWindow->close();
}

void ConsoleMenu::ShowTypingWindow(BbcProgram program) {
    if (program == BbcProgram::Transfer) {
        frmFirst window(mMainWindow);
        Run(window);
    } else {
        frmFormat window(mMainWindow);
        Run(window);
    }
}

}  // namespace serial::ui
