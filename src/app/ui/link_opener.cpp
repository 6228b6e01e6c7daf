#include "app/ui/link_opener.h"

#include <QCoreApplication>
#include <QProcess>

#include "app/about_links.h"
#include "disc/host_services.h"

namespace app::ui {

namespace {

// The status a shell gives a command it cannot run.
constexpr int kCannotRun = 127;

void Report(int code, const QString& output) {
    host::ShowMessage(LinkFailureMessage(code, output.toStdString()));
}

}  // namespace

QProcess* OpenLink(const QString& link) {
    // Owned by the application, not by the window that asked: the about box may
    // close long before the command ends.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(process, &QProcess::finished, process, [process](int exitCode, QProcess::ExitStatus status) {
        const QString output = QString::fromLocal8Bit(process->readAll());
        if (status == QProcess::CrashExit) Report(exitCode != 0 ? exitCode : -1, output);
        else if (exitCode != 0) Report(exitCode, output);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;  // the other errors end in finished()
        Report(kCannotRun, process->errorString());
        process->deleteLater();
    });
    process->start(QString::fromUtf8(kOpenCommand), {link});
    return process;
}

}  // namespace app::ui
