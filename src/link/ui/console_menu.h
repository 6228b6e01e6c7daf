// The ZARA Dovo items "* Command", "Send Basic Program" and "Send Format
// Program" with their real windows.
//
//   serial::ui::ConsoleMenu console(&mainWindow, app.Menu(), ports);
#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "link/console_commands.h"

class QWidget;
class QDialog;
class frmCLI;
class ProgramWindow;

namespace app {
class MainMenu;
}

namespace serial::ui {

class ConsoleMenu final : public ConsoleWindows {
public:
    // Runs a modal window; tests script it. Empty: exec().
    using Runner = std::function<void(QDialog& window)>;

    ConsoleMenu(QWidget* mainWindow, app::MainMenu& menu, PortLister ports, Runner runner = {});
    ~ConsoleMenu() override;
    ConsoleMenu(const ConsoleMenu&) = delete;
    ConsoleMenu& operator=(const ConsoleMenu&) = delete;

    ConsoleCommands& Commands() { return mCommands; }

    // --- ConsoleWindows ---
    void ShowConsole() override;
    void ShowTypingWindow(BbcProgram program) override;

private:
    void Run(QDialog& window);

    QWidget* mMainWindow;
    app::MainMenu& mMenu;
    Runner mRunner;
    ConsoleCommands mCommands;
    QPointer<frmCLI> mConsole;
};

}  // namespace serial::ui
