/*
 * Sets up the menu, the core and window fitting at start, then passes the files named on the
 * command line to the core. The main window is attached later: its file list at once, its open
 * handler only from the event loop.
 */
#include "app/ui/application.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUrl>

#include "app/about_links.h"
#include "app/main_menu.h"
#include "app/ui/about_box.h"
#include "app/ui/window_placement.h"

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
SectroveApplication::SectroveApplication(int& argc, char** argv)
    : QApplication(argc, argv), mMenu(app::frmMainMenu()), mCore(mMenu) {
    setApplicationName(QStringLiteral("Sectrove"));
    setApplicationVersion(QString::fromUtf8(app::kVersion));
    // Every window and dialog, Qt's file dialogs included, fits the screen it opens on.
    app::ui::FitEveryWindow();
    app::InstallAsHostOptions(mMenu);
    app::ui::RegisterAboutBox(mMenu);
    for (const auto& file : DocumentArguments(arguments())) mCore.EventOpenDocument(file);
}

SectroveApplication::~SectroveApplication() { mMenu.Unregister("HelpAboutSectrove_Action"); }

void SectroveApplication::SetMainWindow(app::FileListAccess list, app::App::OpenDocument open) {
    mCore.SetFileList(std::move(list));
    // Queued, so the handler is set only after this call has returned and the event loop runs.
    QMetaObject::invokeMethod(
        this, [this, open = std::move(open)] { mCore.SetOpenDocumentHandler(open); }, Qt::QueuedConnection);
}

std::vector<std::filesystem::path> SectroveApplication::DocumentArguments(const QStringList& arguments) {
    std::vector<std::filesystem::path> documents;
    // Argument 0 is the program itself.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
        if (argument.startsWith(QStringLiteral("file:"))) {
            const QUrl url(argument);
            // Only files of this machine: file:///path or file://localhost/path.
            if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QStringLiteral("localhost"))) continue;
            argument = url.toLocalFile();
        }
        // A relative name is resolved against the working directory: image.dsk given in /tmp
        // becomes /tmp/image.dsk. Whether the file exists is not checked.
        documents.emplace_back(QFile::encodeName(QFileInfo(argument).absoluteFilePath()).toStdString());
    }
    return documents;
}
