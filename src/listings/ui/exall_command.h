// "*EXALL Drive" on the desktop: the folder chooser and save dialog, the
// progress window, and the command registered with the main menu bar for as
// long as this object lives.
//
//   frmMain window(app.Menu(), services);
//   listings::ui::ExAllCommand exall(app.Menu(), window);
#pragma once

#include <memory>

#include "listings/exall_drive.h"

class frmMain;
class QWidget;
class ExAllProgressWindow;

namespace app {
class MainMenu;
}

namespace listings::ui {

// The two dialogs as Qt file dialogs over `parent`.
class QtExAllDialogs final : public ExAllDialogs {
public:
    explicit QtExAllDialogs(QWidget* parent) : mParent(parent) {}
    std::optional<std::filesystem::path> ChooseFolder() override;
    std::optional<std::filesystem::path> ChooseListingFile(const std::string& proposedName) override;

private:
    QWidget* mParent;
};

class ExAllCommand {
public:
    // `dialogs` null: the Qt dialogs.
    ExAllCommand(app::MainMenu& menu, frmMain& window, ExAllDialogs* dialogs = nullptr);
    ~ExAllCommand();
    ExAllCommand(const ExAllCommand&) = delete;
    ExAllCommand& operator=(const ExAllCommand&) = delete;

    ExAllDrive& Drive() { return *mDrive; }
    ExAllProgressWindow& Progress() { return *mProgress; }

private:
    app::MainMenu& mMenu;
    std::unique_ptr<ExAllDialogs> mQtDialogs;
    std::unique_ptr<ExAllProgressWindow> mProgress;
    std::unique_ptr<ExAllDrive> mDrive;
};

}  // namespace listings::ui
