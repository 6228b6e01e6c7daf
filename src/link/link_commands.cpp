#include "link/link_commands.h"

#include "app/main_menu.h"
#include "app/options.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/bbc_wait.h"
#include "link/link_protocol.h"
#include "link/link_trace.h"
#include "link/serial_link.h"

namespace serial {

namespace {
constexpr const char* kReconnect = "SerialPortReconnect";
constexpr const char* kPortDialog = "SerialPortSerialPort";
constexpr const char* kTraceWindow = "TraceWindow";
constexpr const char* kTraceToFile = "TraceToFile";
}  // namespace

std::int64_t PreselectedPort(std::int64_t portCount) {
    return Module1::gSerialPort >= 0 && Module1::gSerialPort < portCount ? Module1::gSerialPort : 0;
}

LinkCommands::LinkCommands(SerialLink& serialLink, PortLister ports, LinkWindows& windows)
    : mLink(serialLink), mPorts(std::move(ports)), mWindows(windows) {}

void LinkCommands::Register(app::MainMenu& menu) {
    mMenu = &menu;
    for (const app::SpeedItem& speed : app::kSpeedItems) {
        const std::string item = speed.item;
        menu.Register(app::HandlerName(item), [this, item] { return SerialPortSpeed_Action(item); });
    }
    menu.Register(app::HandlerName(kReconnect), [this] { return SerialPortReconnect_Action(); });
    menu.Register(app::HandlerName(kPortDialog), [this] { return SerialPortSerialPort_Action(); });
    menu.Register(app::HandlerName(kTraceWindow), [this] { return TraceWindow_Action(); });
    menu.Register(app::HandlerName(kTraceToFile), [this] { return TraceToFile_Action(); });
}

void LinkCommands::Unregister(app::MainMenu& menu) {
    for (const app::SpeedItem& speed : app::kSpeedItems) menu.Unregister(app::HandlerName(speed.item));
    for (const char* item : {kReconnect, kPortDialog, kTraceWindow, kTraceToFile}) menu.Unregister(app::HandlerName(item));
    if (mMenu == &menu) mMenu = nullptr;
}

// --- the port ----------------------------------------------------------------------------

void LinkCommands::PutPort(const PortInfo& port) {
    SerialPort& p = mLink.Port();
    p.SetPort(port.location);
    p.SetBaudRate(kFullSpeed);
    p.SetFraming8N1();
    p.Poll();
}

void LinkCommands::SetUpSerialPort() {
    Module1::gSerialPort = 0;
    const std::vector<PortInfo> ports = Ports();
    if (!ports.empty()) PutPort(ports.front());
}

void LinkCommands::SelectPort(std::int64_t index) {
    const std::vector<PortInfo> ports = Ports();
    if (index < 0 || index >= static_cast<std::int64_t>(ports.size())) return;
    // The port chosen replaces the one open: closed through the link, so
    // that the next command connects afresh (and escapes a BBC still in a *
    // command at the speed it was left at) instead of writing to a closed
    // port.
    if (Module1::gSerialPortOpen) mLink.ClosePort();
    PutPort(ports[static_cast<std::size_t>(index)]);
    Module1::gSerialPort = index;
}

// --- the handlers ------------------------------------------------------------------------

bool LinkCommands::SerialPortSpeed_Action(const std::string& speedItem) {
    // A speed change closes the port, which must not happen under an exchange.
    if (ops::Busy()) return false;
    if (mMenu) app::SelectSpeed(*mMenu, speedItem);
    if (Module1::gSerialPortOpen) mLink.ClosePort();
    return false;
}

bool LinkCommands::SerialPortReconnect_Action() {
    auto hold = ops::TryAcquire("Reconnect");
    if (!hold) return false;
    // A fresh start: an Abort or Cancel left over from an earlier operation
    // would keep the speed command from being written.
    Module1::TXAbort = false;
    // A BBC that still owes an answer may be busy in a slow command (a sector
    // call waiting for its disc): it takes the speed command only once that
    // has ended and been answered, so its reply is waited for as a transfer
    // waits for an owed answer; Escape stops the wait.
    const int firstByteMs = mLink.AnswerOwed() ? static_cast<int>(kLateAnswerMs) : kFirstByteMs;
    if (Module1::gSerialPortOpen) mLink.ClosePort();
    const std::string port = mLink.Port().Port();
    std::string reply;
    {
        BbcWait wait(port);
        reply = mLink.ConnectBeeb(firstByteMs);
    }
    // Stopped by Escape or the program closing: nothing to report.
    if (!IsReadyReply(reply) && !WaitStopped()) host::ShowMessage(NotRespondingText(port), "Sectrove");
    return false;
}

bool LinkCommands::SerialPortSerialPort_Action() {
    if (ops::Busy()) return false;
    if (Ports().empty()) {
        host::ShowMessage("No Serial Ports Found On System");
        return false;
    }
    mWindows.ShowPortDialog();
    return false;
}

bool LinkCommands::TraceWindow_Action() {
    Module1::gTraceWindow = true;
    mWindows.OpenTraceWindow();
    return false;
}

bool LinkCommands::TraceToFile_Action() {
    const std::optional<std::string> path = mWindows.AskTraceFile("trace.log");
    if (!path) return false;
    (void)OpenTraceFile(*path);
    return false;
}

}  // namespace serial
