/*
 * Builds the desktop form of the command: it picks the dialogs, creates the progress window, hands
 * both to an ExAllDrive and registers that with the menu. The dialogs turn Qt's answers into host
 * paths, with no value for a cancelled choice.
 */
#include "listings/ui/exall_command.h"

// Qt
#include <QFile>
#include <QFileDialog>

#include "app/ui/save_file_dialog.h"

#include "app/main_menu.h"
#include "browser/ui/frm_main.h"
#include "listings/ui/frm_progress.h"

namespace listings::ui {
namespace {

std::optional<std::filesystem::path> ToPath(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    // encodeName gives the bytes the host file system uses, so names with accented letters survive
    // the conversion.
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace

std::optional<std::filesystem::path> QtExAllDialogs::ChooseFolder() {
    return ToPath(QFileDialog::getExistingDirectory(mParent, QStringLiteral("Choose A Folder Of Disc Images")));
}

std::optional<std::filesystem::path> QtExAllDialogs::ChooseListingFile(const std::string& proposedName) {
    const auto chosen = app::ui::AskSaveFileName(mParent, QStringLiteral("Save *EXALL Listing"),
                                                 QFile::decodeName(QByteArray::fromStdString(proposedName)),
                                                 app::ui::TextFileTypes());
    return chosen ? ToPath(*chosen) : std::nullopt;
}

ExAllCommand::ExAllCommand(app::MainMenu& menu, frmMain& window, ExAllDialogs* dialogs)
    : mMenu(menu), mProgress(std::make_unique<ExAllProgressWindow>()) {
    // Dialogs passed in stay the caller's and must outlive this object, since the drive keeps a
    // reference to them.
    if (!dialogs) {
        mQtDialogs = std::make_unique<QtExAllDialogs>(&window);
        dialogs = mQtDialogs.get();
    }
    mDrive = std::make_unique<ExAllDrive>(*dialogs, *mProgress, window.Commands(), window);
    mDrive->Register(mMenu);
}

// The menu handler holds a pointer to the drive, so it is removed before the members are
// destroyed.
ExAllCommand::~ExAllCommand() { mDrive->Unregister(mMenu); }

}  // namespace listings::ui
