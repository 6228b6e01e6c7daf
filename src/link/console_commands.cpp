/*
 * Ties three menu items to handlers that share one path: give way to a running operation, check
 * for a serial port, then open a window through the interface passed in. Registering and
 * unregistering build their keys from the same names, so the two stay matched.
 */
#include "link/console_commands.h"

#include "app/main_menu.h"
#include "disc/host_services.h"
#include "disc/operation_gate.h"

namespace serial {

namespace {
constexpr const char* kCli = "ZARADovoCli";
constexpr const char* kSendBasic = "ZARADovoSendBasicProgram";
constexpr const char* kSendFormat = "ZARADovoSendFormatProgram";
}  // namespace

void ConsoleCommands::Register(app::MainMenu& menu) {
    // The handlers capture this, so the object must outlive its registration in the menu.
    menu.Register(app::HandlerName(kCli), [this] { return ZARADovoCli_Action(); });
    menu.Register(app::HandlerName(kSendBasic), [this] { return ZARADovoSendBasicProgram_Action(); });
    menu.Register(app::HandlerName(kSendFormat), [this] { return ZARADovoSendFormatProgram_Action(); });
}

void ConsoleCommands::Unregister(app::MainMenu& menu) {
    for (const char* item : {kCli, kSendBasic, kSendFormat}) menu.Unregister(app::HandlerName(item));
}

bool ConsoleCommands::PortsPresent() const {
    // The lister is asked on each call, not once at startup; an unset one is not called and counts
    // as no ports.
    if (mPorts && !mPorts().empty()) return true;
    host::ShowMessage("No Serial Ports Found On System");
    return false;
}

bool ConsoleCommands::ZARADovoCli_Action() {
    // A transfer or another typing run owns the link: the console would only
    // mix its traffic with theirs.
    if (ops::Busy()) return false;
    if (PortsPresent()) mWindows.ShowConsole();
    return false;
}

bool ConsoleCommands::ZARADovoSendBasicProgram_Action() {
    // Tested before the ports, so a busy link ends the command without the missing-port message.
    if (ops::Busy()) return false;
    if (PortsPresent()) mWindows.ShowTypingWindow(BbcProgram::Transfer);
    return false;
}

bool ConsoleCommands::ZARADovoSendFormatProgram_Action() {
    if (ops::Busy()) return false;
    if (PortsPresent()) mWindows.ShowTypingWindow(BbcProgram::Format);
    return false;
}

}  // namespace serial
