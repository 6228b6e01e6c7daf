/*
 * Supplies the item texts and builds the File menu, turning each triggered action into a call of
 * the handler its window passed in.
 */
#include "screens/ui/viewer_menu.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace screens::ui {

ViewerMenuTexts ScreenMenuTexts() {
    return {QStringLiteral("&Save File..."), QStringLiteral("&Print File"), QStringLiteral("&Close")};
}

ViewerMenuTexts TeletextMenuTexts() {
    return {QStringLiteral("Save File..."), QStringLiteral("Print File"), QStringLiteral("Close")};
}

void BuildViewerMenu(QMainWindow* window, const ViewerMenuTexts& texts, std::function<bool()> save,
                     std::function<bool()> print, std::function<bool()> close) {
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    auto add = [file](const char* name, const QString& text, std::function<bool()> handler) {
        QAction* action = file->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        // The handler is moved into the connection, which therefore owns it. With the menu as
        // context, the connection ends when the menu is destroyed. The handler's bool result is
        // ignored, so handlers must report their own failures.
        QObject::connect(action, &QAction::triggered, file, [handler = std::move(handler)] { handler(); });
    };
    add("mnuFileSave", texts.save, std::move(save));
    add("mnuFilePrint", texts.print, std::move(print));
    add("mnuFileClose", texts.close, std::move(close));
}

}  // namespace screens::ui
