/*
 * Drives a real main window the way a user would and reads back what it shows and what its disc
 * holds. An application-wide event filter sees modal windows as they open and answers them from a
 * queue, while menu items are triggered and keys sent directly. A triggered command can run its
 * dialogs before it returns, so answers and in-place edits have to be queued before the command
 * that needs them. Program state is process-wide, so each journey resets it at the start and
 * clears it again once its windows are gone.
 */
#include "journey_fixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include "catalogue/import.h"
#include "cf/ui/card_menu.h"
#include "commands/ui/main_window_commands.h"
#include "disc/cf_devices.h"
#include "disc/host_services.h"
#include "browser/ui/catalogue_views.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/operation_gate.h"
#include "prefs/xml_preferences.h"
#include "support/catalogue_checker.h"
#include "support/image_builder.h"

namespace journeys {

// --- modal windows -------------------------------------------------------------------

ModalScript::ModalScript() { qApp->installEventFilter(this); }
ModalScript::~ModalScript() { qApp->removeEventFilter(this); }

void ModalScript::Expect(const QString& what, std::function<void(QWidget*)> answer) {
    mSteps.push_back({what, std::move(answer)});
}

// Gives, for example, "Title | first label / second label". isVisibleTo leaves out labels hidden
// inside the window without requiring the window itself to be on screen.
QString ModalScript::Describe(QWidget* window) {
    QStringList texts;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window) && !label->text().isEmpty()) texts << label->text();
    }
    return window->windowTitle() + QStringLiteral(" | ") + texts.join(QStringLiteral(" / "));
}

bool ModalScript::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w->isWindow() && w->isModal()) {
            // Answered from the dialog's own event loop, once it runs.
            QPointer<QWidget> window(w);
            // The zero timer lets the show event finish first. The QPointer turns null if the
            // window is deleted before the timer fires, and using this as context drops the call
            // if the script goes first.
            QTimer::singleShot(0, this, [this, window] { Answer(window); });
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalScript::Answer(QPointer<QWidget> window) {
    if (!window || !window->isVisible()) return;
    const QString description = Describe(window);
    seen << description;
    // A step expecting a null QString matches whatever window comes. On a mismatch the step stays
    // queued, so Pending() also reports it, and later windows are still compared with it.
    if (mSteps.empty() || !description.contains(mSteps.front().expect)) {
        unexpected << description;
        if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
        else window->close();
        return;
    }
    // The step leaves the queue before its answer runs, because the answer may itself open another
    // modal window: accepting a file dialog can raise an "already exists" question, and that
    // nested call must find the next step at the front.
    Step step = std::move(mSteps.front());
    mSteps.pop_front();
    step.answer(window);
    // An answer that did not fit the window leaves it open: it is closed, so
    // the journey goes on and fails instead of waiting.
    if (window && window->isVisible() && QTest::currentTestFailed()) {
        unexpected << QStringLiteral("not answered: ") + description;
        if (auto* dialog = qobject_cast<QDialog*>(window.data())) dialog->reject();
        else window->close();
    }
}

// The text must match whole and in case once the mnemonic mark is removed, so "No" finds "&No".
// QFAIL only leaves the lambda; the failure it records is what makes Answer close the window.
std::function<void(QWidget*)> ModalScript::Press(const QString& buttonText) {
    return [buttonText](QWidget* w) {
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->isVisible() && b->text().remove(QLatin1Char('&')) == buttonText) {
                QTest::mouseClick(b, Qt::LeftButton);
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no button ") + buttonText + QStringLiteral(" in ") + Describe(w)));
    };
}

std::function<void(QWidget*)> ModalScript::ChooseFile(const std::filesystem::path& file) {
    return [file](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY2(dialog, qPrintable(Describe(w)));
        dialog->selectFile(QFile::decodeName(file.c_str()));
        // QFileDialog declares accept() protected, so it is called by name through the
        // meta-object. The call is direct, so any question the dialog asks is answered before it
        // returns.
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

std::function<void(QWidget*)> ModalScript::CancelDialog() {
    return [](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        QVERIFY2(dialog, qPrintable(Describe(w)));
        dialog->reject();
    };
}

// --- the window ------------------------------------------------------------------------

std::unique_ptr<app::MainMenu> FreshStart(const QTemporaryDir& configDir, cf::DeviceLister cards) {
    // Set before the resets and the new menu, so that a configuration folder looked up from here
    // on is the temporary one.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir.path()));
    Module1::ResetAll();
    XMLPreferences::ResetAll();
    host::Reset();
    ops::Reset();
    // An empty function is replaced by one that lists no cards, so a journey that names none is
    // given none.
    if (!cards) cards = [] { return std::vector<std::filesystem::path>{}; };
    cf::SetDeviceLister(std::move(cards));
    auto menu = std::make_unique<app::MainMenu>();
    app::InstallAsHostOptions(*menu);
    return menu;
}

void EndFreshStart(std::unique_ptr<app::MainMenu>& menu) {
    cf::SetDeviceLister({});
    // The host is reset while the menu still exists, because FreshStart installed that menu as the
    // host's options.
    host::Reset();
    ops::Reset();
    menu.reset();
    XMLPreferences::ResetAll();
    Module1::ResetAll();
}

// The modals member is built before this body and installs itself on qApp, so a QApplication must
// already exist.
Journey::Journey() { menu = FreshStart(dir); }

Journey::~Journey() {
    // Reverse order of Open: the card menu was given both the window and the menu, and the window
    // was given the menu.
    cards.reset();
    window.reset();
    EndFreshStart(menu);
}

frmMain& Journey::Open() {
    frmMain::Services services;
    services.importer = Module2::ImportFile;
    // A quit request is only recorded in quits, so the test process keeps running and can check
    // the code.
    services.quit = [this](int code) { quits.push_back(code); };
    window = std::make_unique<frmMain>(*menu, services);
    cards = std::make_unique<cf::ui::CardMenu>(*window, *menu);
    commands = new commands::ui::MainWindowCommands(*window, *menu, nullptr);
    window->Event_Open();
    return *window;
}

bool Journey::Activate() {
    window->activateWindow();
    return QTest::qWaitForWindowActive(window.get());
}

QAction* Journey::Action(const char* itemName) const {
    return window->menuBar()->findChild<QAction*>(QString::fromLatin1(itemName));
}

bool Journey::Choose(const char* itemName) {
    QAction* action = Action(itemName);
    if (!action) {
        qWarning("no menu item %s", itemName);
        return false;
    }
    // The menu that holds the item runs its update pass, as when it opens.
    for (QObject* o : action->associatedObjects()) {
        if (auto* m = qobject_cast<QMenu*>(o)) emit m->aboutToShow();
    }
    // Read only after the update pass above, which may change it. A true result means the action
    // was triggered, not that the command succeeded.
    if (!action->isEnabled()) return false;
    action->trigger();
    return true;
}

void Journey::OpenThroughMenu(const std::filesystem::path& file) {
    // With unsaved changes the question comes before the file dialog, so its answer is queued
    // first. If the item is disabled, both steps stay pending.
    if (Module1::gDirty) modals.Expect(QStringLiteral("Save your changes now ?"), ModalScript::Press(QStringLiteral("No")));
    modals.Expect(QString(), ModalScript::ChooseFile(file));
    Choose("DiscOpenDiscImage");
}

void Journey::WhenEditing(QTreeWidget* view, const QString& text, int key) {
    // Looks for the editor on each pass of the event loop and queues itself again until one is
    // visible. The view is the timer's context, so the polling ends if the view is destroyed.
    QTimer::singleShot(0, view, [this, view, text, key] {
        auto* editor = view->viewport()->findChild<QLineEdit*>();
        if (!editor || !editor->isVisible()) {
            WhenEditing(view, text, key);
            return;
        }
        if (!text.isNull()) {
            editor->selectAll();
            QTest::keyClicks(editor, text);
        }
        QTest::keyClick(editor, static_cast<Qt::Key>(key));
    });
}

std::filesystem::path Journey::Temp(const std::string& name) const {
    return std::filesystem::path(QFile::encodeName(dir.path()).toStdString()) / name;
}

QStringList Journey::ListNames() const {
    QStringList names;
    for (int i = 0; i < window->lvwDB->topLevelItemCount(); ++i) names << window->lvwDB->topLevelItem(i)->text(0);
    return names;
}

QStringList Journey::TreeHighlighted() const {
    QStringList names;
    for (const QTreeWidgetItem* item : window->tvwDB->selectedItems()) names << item->text(0);
    return names;
}

// The current row and the highlighted rows are separate in Qt, hence two readers. No current row
// gives a null string.
QString Journey::TreeCurrent() const {
    const QTreeWidgetItem* item = window->tvwDB->currentItem();
    return item ? item->text(0) : QString();
}

QStringList Journey::ListSelected() const {
    QStringList names;
    // Walking the rows gives the names in display order, whatever order they were picked in.
    for (int i = 0; i < window->lvwDB->topLevelItemCount(); ++i) {
        if (window->lvwDB->topLevelItem(i)->isSelected()) names << window->lvwDB->topLevelItem(i)->text(0);
    }
    return names;
}

QString Journey::Status() const { return window->MsgText->text(); }
QString Journey::Title() const { return window->windowTitle(); }

// --- the disc, read independently -----------------------------------------------------

QStringList CataloguePaths(const std::vector<std::uint8_t>& disc) {
    QStringList paths;
    for (const auto& item : testsupport::ListTree(disc)) paths << QString::fromStdString(item.path);
    return paths;
}

QStringList CatalogueProblems(const std::vector<std::uint8_t>& disc) {
    QStringList problems;
    for (const auto& p : testsupport::CheckCatalogue(disc)) problems << QString::fromStdString(p);
    return problems;
}

std::vector<std::uint8_t> DiscInFile(const std::filesystem::path& file) {
    const auto bytes = testsupport::ReadHostFile(file);
    // Only the exact lower-case extension is converted to logical order; other files are returned
    // byte for byte.
    if (file.extension() == ".adl") return testsupport::FromAdlBytes(bytes, true);
    return bytes;
}

std::vector<std::uint8_t> LiveDisc() {
    // The copy has the full fixed size even when the open image is smaller. To compare it with a
    // 2560-sector file, cut it to 2560 * 256 = 655360 bytes first.
    std::vector<std::uint8_t> bytes(MyDiscImg::kWholeDiscBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = Module1::DiscImg->Data(static_cast<std::int64_t>(i));
    return bytes;
}

}  // namespace journeys
