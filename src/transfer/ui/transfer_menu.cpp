/*
 * Connects the transfers to the Qt windows. TransferMenu builds a QtTransferHost and a
 * TransferCommands on top of it, then registers the commands with the menu. During a transfer the
 * host supplies file dialogs, sounds and a QtProgressWindow, which passes texts and counts on to
 * an frmRX. The handlers hold references into the main window, so that window and the menu must
 * outlive the TransferMenu.
 */
#include "transfer/ui/transfer_menu.h"

#include "disc/ui/title_width.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>

#include "app/main_menu.h"
#include "app/ui/save_file_dialog.h"
#include "browser/ui/frm_main.h"
#include "disc/module1.h"
#include "link/link_commands.h"
#include "link/ui/link_host.h"
#include "transfer/ui/frm_rx.h"

namespace ModHard {

namespace {
QString gLastPlayed;
}

void PlayWAV(const std::string& name) {
    // Cleared first, so that each early return below leaves LastPlayed() empty instead of naming
    // an older sound.
    gLastPlayed.clear();
    const auto folder = Module1::GetResourceFolder();
    if (!folder) return;
    const QString file = QString::fromStdString((*folder / name).string());
    if (!QFileInfo(file).isFile()) return;
    // One effect for the run: it must outlive the call, which does not wait.
    static QSoundEffect* effect = new QSoundEffect();
    // The effect is shared by all calls, so a sound still playing is cut off by the next one.
    effect->stop();
    effect->setSource(QUrl::fromLocalFile(file));
    effect->play();
    gLastPlayed = file;
}

QString LastPlayed() { return gLastPlayed; }

}  // namespace ModHard

namespace transfer::ui {

namespace {

std::optional<std::filesystem::path> PathOf(const QString& chosen) {
    // The dialogs give an empty string on cancel, which becomes nullopt here so that it is not
    // taken for an empty path.
    if (chosen.isEmpty()) return std::nullopt;
    // encodeName gives the bytes Qt itself uses for file names, so the path names the same file
    // the dialog showed.
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

}  // namespace

// The parent owns the window and may delete it first. The QPointer then turns null, which is why
// the methods test mWindow before using it.
QtProgressWindow::QtProgressWindow(QWidget* parent) : mWindow(new frmRX(parent)) {}

QtProgressWindow::~QtProgressWindow() {
    if (!mWindow) return;
    // A finished window stays open for the user; it goes when they close it.
    if (mWindow->isVisible()) mWindow->setAttribute(Qt::WA_DeleteOnClose);
    else mWindow->deleteLater();
}

void QtProgressWindow::Open() {
    if (mWindow) mWindow->Open();
}
void QtProgressWindow::SetTitle(const std::string& title) {
    if (!mWindow) return;
    mWindow->setWindowTitle(QString::fromStdString(title));
    // The constructor fitted the window to its first title, so a new title needs fitting again.
    host::ui::FitTitle(mWindow);
}
void QtProgressWindow::SetBlockText(const std::string& text) {
    if (mWindow) mWindow->lblRX->setText(QString::fromStdString(text));
}
void QtProgressWindow::SetTotalText(const std::string& text) {
    if (mWindow) mWindow->lblTot->setText(QString::fromStdString(text));
}
void QtProgressWindow::SetRetries(std::int64_t value) {
    if (mWindow) mWindow->txtRetry->setText(QString::number(value));
}
void QtProgressWindow::SetBadCrcs(std::int64_t value) {
    if (mWindow) mWindow->txtCRC->setText(QString::number(value));
}
void QtProgressWindow::SetBadSectors(std::int64_t value) {
    if (mWindow) mWindow->txtBadSector->setText(QString::number(value));
}
void QtProgressWindow::SetProgress(double percent) {
    // The fraction is cut, so 99.9 shows as 99 and the bar is full only at 100. QProgressBar
    // ignores a value outside its range, so without the clamp an overshoot would leave the bar
    // where it was.
    if (mWindow) mWindow->pb->setValue(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
}
void QtProgressWindow::Finish() {
    if (mWindow) mWindow->Finish();
}
void QtProgressWindow::Close() {
    // A window the user has already closed is left alone. CloseQuietly keeps this closing from
    // raising TXAbort.
    if (mWindow && mWindow->isVisible()) mWindow->CloseQuietly();
}

std::optional<std::filesystem::path> QtTransferHost::ChooseReceiveFile(const std::string& proposedName,
                                                                       const std::string& extension) {
    // mFolder is empty until a file has been chosen, and the dialog then starts in the home
    // folder.
    const QString start = QDir(mFolder.isEmpty() ? QDir::homePath() : mFolder).filePath(QString::fromStdString(proposedName));
    // The dialog admits any name; one typed without an extension gets the
    // image kind's, which the send needs to read the image again.
    const QString chosen = app::ui::AskSaveFileName(mParent, QString(), start,
                                                    {{QStringLiteral("Any (*)"), QString::fromStdString(extension)}})
                               .value_or(QString());
    // Receive and send share this folder, so each dialog starts where the last file was chosen. A
    // cancelled dialog leaves it unchanged.
    if (!chosen.isEmpty()) mFolder = QFileInfo(chosen).absolutePath();
    return PathOf(chosen);
}

std::optional<std::filesystem::path> QtTransferHost::ChooseSendFile() {
    const QString chosen = QFileDialog::getOpenFileName(
        mParent, QString(), mFolder.isEmpty() ? QDir::homePath() : mFolder,
        QStringLiteral("Disc Images (*.adl *.adf *.dat *.ADL *.ADF *.DAT)"));
    if (!chosen.isEmpty()) mFolder = QFileInfo(chosen).absolutePath();
    return PathOf(chosen);
}

std::unique_ptr<ProgressWindow> QtTransferHost::NewProgressWindow() { return std::make_unique<QtProgressWindow>(mParent); }

TransferMenu::TransferMenu(frmMain& window, app::MainMenu& menu)
    : mMenu(menu), mHost(std::make_unique<QtTransferHost>(&window)) {
    browser::DiscCommands& discs = window.Commands();
    DiscOpening opening;
    opening.openDisc = [&discs](const std::filesystem::path& file) { return discs.OpenDisc(file); };
    opening.querySaveChanges = [&discs] { return discs.QuerySaveChanges(); };
    // The ports the link itself lists (the window may have been given its own).
    serial::PortLister ports = [&window] { return window.Link().Commands().Ports(); };
    // The commands refer to *mHost. mCommands is declared after mHost and so is destroyed before
    // it.
    mCommands = std::make_unique<TransferCommands>(*mHost, std::move(ports), opening);
    mCommands->Register(mMenu);
}

// The handlers point into *mCommands, so they leave the menu here, before the members are
// destroyed.
TransferMenu::~TransferMenu() { mCommands->Unregister(mMenu); }

}  // namespace transfer::ui
