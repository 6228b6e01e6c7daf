/*
 * Runs the card dialogs as modal Qt windows and ties the card commands to the main menu for as
 * long as a CardMenu lives. The two file choosers give a path, or nothing on cancel, and share
 * mFolder, so the folder of a backup is where the next restore starts, and the other way round.
 */
#include "cf/ui/card_menu.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "app/main_menu.h"
#include "app/ui/save_file_dialog.h"
#include "browser/ui/frm_main.h"
#include "cf/ui/frm_cf.h"
#include "cf/ui/frm_format_cf.h"

namespace cf::ui {
namespace {

// A cancelled chooser gives an empty string. encodeName yields the bytes that file calls expect,
// so a name outside ASCII still reaches the right file.
std::optional<std::filesystem::path> PathOf(const QString& chosen) {
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace

void QtCardDialogs::SelectCard() {
    frmCF dialog(mParent);
    dialog.exec();
}

void QtCardDialogs::FormatCard() {
    frmFormatCF dialog(mParent);
    dialog.exec();
}

QString QtCardDialogs::StartFolder() const { return mFolder.isEmpty() ? QDir::homePath() : mFolder; }

std::optional<std::filesystem::path> QtCardDialogs::ChooseBackupFile(const std::string& proposedName) {
    // Only the last part of the proposal is kept, so a folder in it cannot lead the chooser away
    // from StartFolder.
    const QString name = QFileInfo(QString::fromStdString(proposedName)).fileName();
    // A backup is a hard-disc image: a name typed without an extension gets
    // ".dat", so that the restore's dialog, which lists those, finds it again.
    const QString chosen = app::ui::AskSaveFileName(mParent, QString(), QDir(StartFolder()).filePath(name),
                                                    {{QStringLiteral("Any (*)"), QStringLiteral(".dat")}})
                               .value_or(QString());
    if (!chosen.isEmpty()) mFolder = QFileInfo(chosen).absolutePath();
    return PathOf(chosen);
}

std::optional<std::filesystem::path> QtCardDialogs::ChooseImageToRestore() {
    const QString chosen = QFileDialog::getOpenFileName(mParent, QString(), StartFolder(),
                                                        QStringLiteral("Disc Images (*.dat *.DAT);;All Files (*)"));
    if (!chosen.isEmpty()) mFolder = QFileInfo(chosen).absolutePath();
    return PathOf(chosen);
}

// The commands hold on to the dialogs, so mDialogs is declared, and therefore built, before
// mCommands and destroyed after it.
CardMenu::CardMenu(frmMain& window, app::MainMenu& menu)
    : mMenu(menu),
      mDialogs(std::make_unique<QtCardDialogs>(&window)),
      mCommands(std::make_unique<CardCommands>(*mDialogs, window.Commands(), window)) {
    mCommands->Register(mMenu);
}

// Runs while mCommands still exists; the menu must outlive this object.
CardMenu::~CardMenu() { mCommands->Unregister(mMenu); }

}  // namespace cf::ui
