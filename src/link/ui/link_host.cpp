/*
 * Assembles the serial link from port, clock and pump, puts the menu commands on top of it and
 * opens the windows those commands ask for. The constructor installs the link and the trace stamp
 * globally, and the destructor takes them back. One event filter serves both the application, for
 * Escape, and the main window, for the first paint that triggers the port setup.
 */
#include "link/ui/link_host.h"

#include <QDateTime>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>
#include <QWidget>

#include "app/main_menu.h"
#include "app/ui/save_file_dialog.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/bbc_wait.h"
#include "link/link_trace.h"
#include "link/ui/frm_serial.h"
#include "link/ui/frm_trace.h"

namespace serial::ui {

namespace {
std::string TraceStampNow() {
    // The clock is read once, so date and time belong to the same instant even around midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    return (locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
            locale.toString(now.time(), QLocale::LongFormat))
        .toStdString();
}
}  // namespace

LinkHost::LinkHost(app::MainMenu& menu, QWidget* mainWindow, LinkHostServices services)
    : QObject(mainWindow), mMenu(menu), mMainWindow(mainWindow), mServices(std::move(services)), mPort(new QtSerialPort(this)) {
    // The fallback must be in place before LinkCommands is given the lister below.
    if (!mServices.ports) mServices.ports = HostPorts;
    mLink = std::make_unique<SerialLink>(*mPort, mClock, mPump);
    mCommands = std::make_unique<LinkCommands>(*mLink, mServices.ports, *this);
    mCommands->Register(mMenu);
    serial::Install(mLink.get());
    SetTraceStamp(TraceStampNow);
    // Escape anywhere stops a wait for the BBC.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LinkHost::~LinkHost() {
    mCommands->Unregister(mMenu);
    if (mTrace) {
        // Deleting the window directly bypasses its closeEvent, so the end of the trace is
        // reported here instead.
        serial::TraceWindowClosed();
        delete mTrace.data();
    }
    if (serial::Installed() == mLink.get()) serial::Install(nullptr);
    SetTraceStamp(nullptr);
}

frmTrace* LinkHost::TraceWindow() const { return mTrace.data(); }

void LinkHost::SetUpAfterFirstPaint() {
    if (mMainWindow) mMainWindow->installEventFilter(this);
}

bool LinkHost::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && serial::BbcWait::Active() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The window with the focus still gets the key (the console stops its
        // command with it too).
        ops::RequestAbort();
    }
    if (watched == mMainWindow && event->type() == QEvent::Paint && !mSetUp) {
        // The application's filter goes on seeing paints after the window's own is removed, so
        // this flag is what keeps the setup to a single run.
        mSetUp = true;
        mMainWindow->removeEventFilter(this);
        // After the paint has finished, not inside it.
        QTimer::singleShot(0, this, [this] { mCommands->SetUpSerialPort(); });
    }
    return QObject::eventFilter(watched, event);
}

void LinkHost::ProgramClosing() {
    if (Module1::gSerialPortOpen) mLink->Quit();
    // Closing, unlike deleting, runs closeEvent, which stores the window's place.
    if (mTrace) mTrace->close();
}

void LinkHost::ShowPortDialog() {
    frmSerial dialog(*mCommands, mMainWindow);
    if (mServices.runDialog) mServices.runDialog(dialog);
    else dialog.exec();
}

void LinkHost::OpenTraceWindow() {
    // Without a parent the window belongs to no other widget; it deletes itself on close, and the
    // QPointer mTrace then becomes null.
    auto* window = new frmTrace();
    mTrace = window;
    Module1::frmTr = window;
    window->setWindowTitle(QStringLiteral("Trace"));
    window->show();
}

std::optional<std::string> LinkHost::AskTraceFile(const std::string& proposedName) {
    if (mServices.askTraceFile) return mServices.askTraceFile(proposedName);
    // The dialog admits any file; a name typed without an extension gets the
    // one of the proposed name (".log").
    const QString proposed = QString::fromStdString(proposedName);
    // A proposed "trace.log" gives "log", passed on below as ".log"; a proposed name without an
    // extension passes an empty string.
    const QString suffix = QFileInfo(proposed).suffix();
    const QString chosen = app::ui::AskSaveFileName(mMainWindow, QString(), proposed,
                                                    {{QStringLiteral("All Files (*)"),
                                                      suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix}})
                               .value_or(QString());
    if (chosen.isEmpty()) return std::nullopt;
    // The path is returned in the encoding the system uses for file names, which need not be
    // UTF-8.
    return QFile::encodeName(chosen).toStdString();
}

}  // namespace serial::ui
