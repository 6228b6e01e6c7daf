// A user's journeys through the whole main window: the window put together as
// the program puts it together (catalogue commands, CF Card menu, drops), its
// menus chosen through the menu bar's actions, keys typed into it, and every
// dialog it opens (message boxes, file dialogs, card dialogs) answered as it
// appears. A dialog that appears when none is expected is closed and recorded,
// so a journey that meets one fails instead of waiting for ever.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/main_menu.h"
#include "browser/ui/frm_main.h"
#include "disc/cf_devices.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace cf::ui {
class CardMenu;
}
namespace commands::ui {
class MainWindowCommands;
}

namespace journeys {

// Answers modal windows in the order they are expected.
class ModalScript final : public QObject {
    Q_OBJECT
public:
    struct Step {
        QString expect;                      // a part of the window's title or text, for the record
        std::function<void(QWidget*)> answer;
    };
    ModalScript();
    ~ModalScript() override;

    void Expect(const QString& what, std::function<void(QWidget*)> answer);
    // Every modal window seen, as "title | text".
    QStringList seen;
    // Windows that appeared when no answer was waiting, or not the expected one.
    QStringList unexpected;
    // Answers not used.
    int Pending() const { return static_cast<int>(mSteps.size()); }

    // The texts a modal window shows: its title and the texts of its labels.
    static QString Describe(QWidget* window);
    // Common answers.
    static std::function<void(QWidget*)> Press(const QString& buttonText);
    static std::function<void(QWidget*)> ChooseFile(const std::filesystem::path& file);
    static std::function<void(QWidget*)> CancelDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Answer(QPointer<QWidget> window);
    std::deque<Step> mSteps;
};

// The program's state as at a fresh start: settings kept in `configDir`, every
// module's state cleared, `cards` the CF cards attached (none unless given),
// and the menu the windows are built on with the host's options on it.
std::unique_ptr<app::MainMenu> FreshStart(const QTemporaryDir& configDir, cf::DeviceLister cards = {});
// Clears what FreshStart set up, once the windows built on `menu` are gone.
void EndFreshStart(std::unique_ptr<app::MainMenu>& menu);

class Journey {
public:
    Journey();
    ~Journey();

    // The window with its start-up run (a blank disc, as at program start).
    frmMain& Open();
    // Makes the window the active one, so that its keyboard shortcuts work.
    bool Activate();
    // Opens `file` through Disc > Open Disc Image..., answering its file dialog.
    void OpenThroughMenu(const std::filesystem::path& file);
    // Chooses a menu item through its action in the window's menu bar, after
    // the menu's own update pass; false when the item is disabled.
    bool Choose(const char* itemName);
    QAction* Action(const char* itemName) const;

    // Types `text` into the in-place name editor of `view` as soon as it opens
    // (nothing typed: the proposed name stays), then presses `key`.
    void WhenEditing(QTreeWidget* view, const QString& text, int key);

    std::filesystem::path Temp(const std::string& name) const;

    // What the window shows.
    QStringList ListNames() const;
    QStringList TreeHighlighted() const;  // the selected tree rows' names
    QString TreeCurrent() const;
    QStringList ListSelected() const;
    QString Status() const;
    QString Title() const;

    QTemporaryDir dir;
    std::unique_ptr<app::MainMenu> menu;
    ModalScript modals;
    std::unique_ptr<frmMain> window;
    std::unique_ptr<cf::ui::CardMenu> cards;
    commands::ui::MainWindowCommands* commands = nullptr;
    std::vector<int> quits;
};

// A file's catalogue path list as the independent reader sees it, and whether
// the disc is sound.
QStringList CataloguePaths(const std::vector<std::uint8_t>& disc);
QStringList CatalogueProblems(const std::vector<std::uint8_t>& disc);
// The logical disc in an .adl or .dat file.
std::vector<std::uint8_t> DiscInFile(const std::filesystem::path& file);
// The open disc's bytes, as the image object reads them.
std::vector<std::uint8_t> LiveDisc();

}  // namespace journeys
