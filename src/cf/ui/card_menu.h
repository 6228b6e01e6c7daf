// The CF Card menu of the main window: its commands with the real dialogs.
//
//   frmMain window(app.Menu(), services);
//   cf::ui::CardMenu cards(window, app.Menu());   // the five items now lead somewhere
#pragma once

#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cf/card_commands.h"

class QWidget;
class frmMain;

namespace app {
class MainMenu;
}

namespace cf::ui {

// The card dialogs as Qt windows over `parent`. The backup and restore file
// dialogs start in the folder last used for them, at first the home folder:
// never the device folder a card's spec names.
class QtCardDialogs final : public CardDialogs {
public:
    explicit QtCardDialogs(QWidget* parent) : mParent(parent) {}
    void SelectCard() override;
    void FormatCard() override;
    std::optional<std::filesystem::path> ChooseBackupFile(const std::string& proposedName) override;
    std::optional<std::filesystem::path> ChooseImageToRestore() override;

private:
    QString StartFolder() const;
    QWidget* mParent;
    QString mFolder;
};

class CardMenu {
public:
    CardMenu(frmMain& window, app::MainMenu& menu);
    ~CardMenu();
    CardMenu(const CardMenu&) = delete;
    CardMenu& operator=(const CardMenu&) = delete;

    CardCommands& Commands() { return *mCommands; }

private:
    app::MainMenu& mMenu;
    std::unique_ptr<QtCardDialogs> mDialogs;
    std::unique_ptr<CardCommands> mCommands;
};

}  // namespace cf::ui
