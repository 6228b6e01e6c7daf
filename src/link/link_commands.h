// The serial link's menu commands and the port set-up: the five speed items,
// Reconnect, "Serial Port...", Trace > Window and Trace > To File..., the
// start-up set-up of the first port and the port chosen in the port dialog.
//
//   serial::LinkCommands commands(serialLink, ports, windows);
//   commands.Register(app::frmMainMenu());   // "SerialPort19200_Action", "SerialPortReconnect_Action", ...
//   commands.SetUpSerialPort();               // once the main window stands
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "link/link_port.h"

namespace app {
class MainMenu;
}

namespace serial {

class SerialLink;

// The windows the link commands open; Qt in the application, fakes in tests.
class LinkWindows {
public:
    virtual ~LinkWindows() = default;
    // Shows the modal "Select Serial Port" dialog.
    virtual void ShowPortDialog() = 0;
    // Creates and shows a new trace window and makes it Module1::frmTr.
    virtual void OpenTraceWindow() = 0;
    // The save dialog of Trace > To File... for any file type; nothing when cancelled.
    virtual std::optional<std::string> AskTraceFile(const std::string& proposedName) = 0;
};

// The row the port dialog preselects: Module1::gSerialPort while the host
// still lists that many ports, else the first.
std::int64_t PreselectedPort(std::int64_t portCount);

class LinkCommands {
public:
    LinkCommands(SerialLink& serialLink, PortLister ports, LinkWindows& windows);

    // Registers the handlers of the link's menu items.
    void Register(app::MainMenu& menu);
    void Unregister(app::MainMenu& menu);

    // Start-up: Module1::gSerialPort = 0 and, when the host has a port, the
    // first one put on the link at 19200 baud, 8N1, no flow control, polled
    // but not opened.
    void SetUpSerialPort();
    // "OK" of the port dialog: the port of that index of the host's list put
    // on the link at 19200 baud 8N1 and polled; it becomes Module1::gSerialPort.
    // An index the list no longer has changes nothing.
    void SelectPort(std::int64_t index);
    // The host's serial ports, read afresh.
    std::vector<PortInfo> Ports() const { return mPorts ? mPorts() : std::vector<PortInfo>{}; }

    // --- the handlers (each returns false) ---
    bool SerialPortSpeed_Action(const std::string& speedItem);
    bool SerialPortReconnect_Action();
    bool SerialPortSerialPort_Action();
    bool TraceWindow_Action();
    bool TraceToFile_Action();

private:
    void PutPort(const PortInfo& port);

    SerialLink& mLink;
    PortLister mPorts;
    LinkWindows& mWindows;
    app::MainMenu* mMenu = nullptr;
};

}  // namespace serial
