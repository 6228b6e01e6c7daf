// The ZARA Dovo menu's items for the BBC's console and for typing the
// BBC-side programs: "* Command", "Send Basic Program", "Send Format Program".
//
//   serial::ConsoleCommands commands(ports, windows);
//   commands.Register(app::frmMainMenu());   // "ZARADovoCli_Action", ...
#pragma once

#include "link/link_port.h"
#include "link/program_typing.h"

namespace app {
class MainMenu;
}

namespace serial {

// The windows these items open; Qt in the application, fakes in tests.
class ConsoleWindows {
public:
    virtual ~ConsoleWindows() = default;
    // Shows the console modally (the one open, else a new one).
    virtual void ShowConsole() = 0;
    // Shows the window that types the program, modally.
    virtual void ShowTypingWindow(BbcProgram program) = 0;
};

class ConsoleCommands {
public:
    ConsoleCommands(PortLister ports, ConsoleWindows& windows) : mPorts(std::move(ports)), mWindows(windows) {}

    void Register(app::MainMenu& menu);
    void Unregister(app::MainMenu& menu);

    // --- the handlers (each returns false) ---
    // With no serial port on the host: "No Serial Ports Found On System" and
    // no window. While another operation holds the link nothing opens.
    bool ZARADovoCli_Action();
    bool ZARADovoSendBasicProgram_Action();
    bool ZARADovoSendFormatProgram_Action();

private:
    bool PortsPresent() const;

    PortLister mPorts;
    ConsoleWindows& mWindows;
};

}  // namespace serial
