// The serial link as the main window carries it: the port (QSerialPort
// "Serial1"), the clock and pump, the link itself, its menu commands and the
// windows they open (the port dialog, the trace window, the trace file's save
// dialog). While a command waits for the BBC (serial::BbcWait), Escape pressed
// in any window stops the wait.
//
//   serial::ui::LinkHost link(menu, mainWindow);   // registers the link's menu handlers
//   link.SetUpAfterFirstPaint();                    // port 0 at 19200 once the window is painted
//   ...
//   link.ProgramClosing();                          // "Q" to the BBC when the link is open
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "link/link_commands.h"
#include "link/serial_link.h"
#include "link/ui/qt_serial_port.h"

class QDialog;
class QWidget;
class frmTrace;

namespace app {
class MainMenu;
}

namespace serial::ui {

struct LinkHostServices {
    PortLister ports;  // empty: the host's ports (HostPorts)
    // The trace file's save dialog; empty: a Qt save dialog for any file type.
    std::function<std::optional<std::string>(const std::string& proposedName)> askTraceFile;
    // Runs the modal port dialog; empty: exec().
    std::function<void(QDialog& dialog)> runDialog;
};

class LinkHost final : public QObject, public LinkWindows {
    Q_OBJECT

public:
    LinkHost(app::MainMenu& menu, QWidget* mainWindow, LinkHostServices services = {});
    ~LinkHost() override;

    // Puts the first port on the link once the main window has been painted
    // (listing the host's ports can take a moment).
    void SetUpAfterFirstPaint();
    // The program closes: "Q" to the transfer program when the link is open,
    // then the port closed; an open trace window closes (keeping its place).
    void ProgramClosing();

    SerialLink& Link() { return *mLink; }
    QtSerialPort& Port() { return *mPort; }
    LinkCommands& Commands() { return *mCommands; }
    // The trace window open now, or null.
    frmTrace* TraceWindow() const;

    // --- LinkWindows ---
    void ShowPortDialog() override;
    void OpenTraceWindow() override;
    std::optional<std::string> AskTraceFile(const std::string& proposedName) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    app::MainMenu& mMenu;
    QWidget* mMainWindow;
    LinkHostServices mServices;
    QtSerialPort* mPort;
    QtClock mClock;
    QtPump mPump;
    std::unique_ptr<SerialLink> mLink;
    std::unique_ptr<LinkCommands> mCommands;
    QPointer<frmTrace> mTrace;
    bool mSetUp = false;
};

}  // namespace serial::ui
