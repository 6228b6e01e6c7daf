/*
 * Runs a real frmMain on freshly reset global state, with its services pointed at fakes that
 * record messages and quit codes. The constructor clears the shared modules and prepares the menu
 * and services, Make builds the window from them, and the destructor takes the window down before
 * what it was built with. Drops are sent as drag events straight to a view's viewport. Contextual
 * menus are worked by key presses from a zero timer, because an open menu holds up the code that
 * opened it. The modules and environment are shared by the process, so two fixtures must not be
 * alive together.
 */
#include "main_window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "disc/module1.h"
#include "prefs/xml_preferences.h"

void ScriptedMessages::Show(const std::string& text, const std::string& title) {
    shown.push_back(text);
    // Questions add to `titles` too, so its entries follow the order of all calls and match
    // `shown` by index only while nothing is asked.
    titles.push_back(title);
}

bool ScriptedMessages::AskYesNo(const std::string& text, const std::string& title) {
    // Cancel becomes false here just like No, so a queued nullopt answers a plain question with
    // No.
    return AskYesNoOrCancel(text, title) == host::Answer::Yes;
}

host::Answer ScriptedMessages::AskYesNoOrCancel(const std::string& text, const std::string& title) {
    // The question is recorded before the queue is looked at, so one that gets the default answer
    // can still be checked.
    asked.push_back(text);
    titles.push_back(title);
    if (answers.empty()) return host::Answer::No;
    // Copied, not referenced, because pop_front destroys the element.
    const std::optional<bool> a = answers.front();
    answers.pop_front();
    // `!a` tests for a missing answer, not for a false one; a queued false goes on to the next
    // line and gives No.
    if (!a) return host::Answer::Cancel;
    return *a ? host::Answer::Yes : host::Answer::No;
}

MainWindowFixture::MainWindowFixture() {
    // Preferences go to this test's own folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    // Journals of saves of devices and cards too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(dir.path()));
    // State left by an earlier test is cleared before the menu and services are set up.
    Module1::ResetAll();
    XMLPreferences::ResetAll();
    host::Reset();
    menu = std::make_unique<app::MainMenu>();
    app::InstallAsHostOptions(*menu);
    // The services point at members of this fixture, so the window must not outlive it.
    services.messages = &messages;
    services.dialogs = &dialogs;
    // Quitting is only noted, so the test process runs on and can check the code.
    services.quit = [this](int code) { quitCodes.push_back(code); };
}

MainWindowFixture::~MainWindowFixture() {
    // The window goes first, since it was built with the menu and services. The host is then reset
    // while the menu installed in it still exists.
    Destroy();
    host::Reset();
    menu.reset();
    XMLPreferences::ResetAll();
    Module1::ResetAll();
}

frmMain& MainWindowFixture::Make(bool open) {
    // On a second call the new window is built before the old one is destroyed; call Destroy first
    // where the two must not overlap.
    window = std::make_unique<frmMain>(*menu, services);
    if (open) window->Event_Open();
    return *window;
}

void MainWindowFixture::Destroy() { window.reset(); }

std::filesystem::path MainWindowFixture::PrefFile() const {
    return std::filesystem::path(QFile::encodeName(dir.path()).toStdString()) / "Sectrove.pref";
}

std::filesystem::path MainWindowFixture::Temp(const std::string& name) const {
    // Builds a path and creates nothing, so it also serves for files meant to be missing.
    return std::filesystem::path(QFile::encodeName(dir.path()).toStdString()) / name;
}

QStringList MainWindowFixture::TreeShape(const QTreeWidget* tree) {
    QStringList rows;
    // The iterator wants a non-const tree, which is not changed here. It visits the children of
    // collapsed rows too.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(tree)); *it; ++it) {
        int depth = 0;
        // Depth is the number of parents: SUB below GAMES below $ has two, so it is indented by
        // four spaces.
        for (auto* p = (*it)->parent(); p; p = p->parent()) ++depth;
        rows << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return rows;
}

QStringList MainWindowFixture::RowTexts(const QTreeWidgetItem* item) {
    QStringList cells;
    for (int c = 0; c < item->columnCount(); ++c) cells << item->text(c);
    return cells;
}

QList<QUrl> MainWindowFixture::FileUrls(const std::vector<std::filesystem::path>& items) {
    QList<QUrl> urls;
    for (const auto& item : items) urls << QUrl::fromLocalFile(QString::fromStdString(item.string()));
    return urls;
}

bool MainWindowFixture::DropUrls(QAbstractItemView* view, const QList<QUrl>& urls, QPoint pos) {
    // The events hold a pointer to this data. sendEvent returns after delivery, so a local lives
    // long enough.
    QMimeData mime;
    mime.setUrls(urls);
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    // A real drag ends here too: a view that does not accept the enter event gets no move or drop.
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

namespace {

void CloseMenus() {
    // Escape closes one menu level at a time, so nested menus take several rounds. The limit stops
    // the loop if a menu ignores the key.
    for (int n = 0; n < 8; ++n) {
        auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!open) return;
        QTest::keyClick(open, Qt::Key_Escape);
    }
}

// Walks `menu` to the item of `path` with the keys; false (and the menus
// closed) when an item of the path is not offered.
bool WalkMenu(QMenu* menu, const QStringList& path) {
    QMenu* m = menu;
    for (qsizetype i = 0; i < path.size(); ++i) {
        QAction* target = nullptr;
        for (QAction* a : m->actions()) {
            // Disabled and hidden items count as not offered. The text must match exactly.
            if (!a->isSeparator() && a->isVisible() && a->isEnabled() && a->text() == path[i]) target = a;
        }
        if (!target) {
            CloseMenus();
            return false;
        }
        // Allows one press more than there are actions, since the first may just highlight the
        // first item: three actions get up to four presses.
        for (qsizetype n = 0; m->activeAction() != target && n <= m->actions().size(); ++n) QTest::keyClick(m, Qt::Key_Down);
        if (m->activeAction() != target) {
            CloseMenus();
            // qFail records the failure but does not leave the function, so the return is needed.
            QTest::qFail(qPrintable(QStringLiteral("the arrow keys do not reach ") + path[i]), __FILE__, __LINE__);
            return false;
        }
        if (i + 1 == path.size()) {
            QTest::keyClick(m, Qt::Key_Return);
            return true;
        }
        QTest::keyClick(m, Qt::Key_Right);
        if (!target->menu() || !target->menu()->isVisible()) {
            CloseMenus();
            QTest::qFail(qPrintable(QStringLiteral("Right does not open ") + path[i]), __FILE__, __LINE__);
            return false;
        }
        m = target->menu();
    }
    return false;
}

}  // namespace

void WhenPopupMenu(const QStringList& path, std::function<void(QMenu*)> look, bool* offered, int tries) {
    // The timer fires inside the menu's own event loop. Everything is captured by value, as this
    // function has returned by then; what `offered` points to must still exist.
    QTimer::singleShot(0, [path, look, offered, tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            // Each try is one turn of the event loop, not a fixed time.
            if (tries > 1) WhenPopupMenu(path, look, offered, tries - 1);
            else QTest::qFail("no contextual menu showed", __FILE__, __LINE__);
            return;
        }
        // Runs before any key is pressed, so it sees the menu as it opened.
        if (look) look(menu);
        const bool walked = WalkMenu(menu, path);
        if (offered) *offered = walked;
    });
}
