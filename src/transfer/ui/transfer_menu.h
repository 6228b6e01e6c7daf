// The sixteen drive items of the ZARA Dovo menu with the real windows: the
// file dialogs, the progress window frmRX and the completion sound.
//
//   frmMain window(app.Menu(), services);
//   transfer::ui::TransferMenu transfers(window, app.Menu());
#pragma once

#include <QPointer>
#include <QString>
#include <memory>

#include "transfer/disc_transfer.h"
#include "transfer/transfer_commands.h"

class QWidget;
class frmMain;
#include "transfer/ui/frm_rx.h"

namespace app {
class MainMenu;
}

namespace ModHard {
// Plays the named sound of the resource folder without waiting for it; silent
// when there is no resource folder, no such file, or no audio device.
void PlayWAV(const std::string& name);
// The file PlayWAV last started (empty when it stayed silent; tests).
QString LastPlayed();
}  // namespace ModHard

namespace transfer::ui {

// A transfer's hold on its frmRX. The window outlives it: once the transfer
// is over the window stays until the user closes it, then deletes itself.
class QtProgressWindow final : public ProgressWindow {
public:
    explicit QtProgressWindow(QWidget* parent);
    ~QtProgressWindow() override;
    void Open() override;
    void SetTitle(const std::string& title) override;
    void SetBlockText(const std::string& text) override;
    void SetTotalText(const std::string& text) override;
    void SetRetries(std::int64_t value) override;
    void SetBadCrcs(std::int64_t value) override;
    void SetBadSectors(std::int64_t value) override;
    void SetProgress(double percent) override;
    void Finish() override;
    void Close() override;
    frmRX* Window() const { return mWindow.data(); }

private:
    QPointer<frmRX> mWindow;
};

class QtTransferHost final : public TransferHost {
public:
    explicit QtTransferHost(QWidget* parent) : mParent(parent) {}
    std::optional<std::filesystem::path> ChooseReceiveFile(const std::string& proposedName,
                                                           const std::string& extension) override;
    std::optional<std::filesystem::path> ChooseSendFile() override;
    std::unique_ptr<ProgressWindow> NewProgressWindow() override;
    void PlayWAV(const std::string& name) override { ModHard::PlayWAV(name); }

private:
    QWidget* mParent;
    QString mFolder;
};

class TransferMenu {
public:
    TransferMenu(frmMain& window, app::MainMenu& menu);
    ~TransferMenu();
    TransferMenu(const TransferMenu&) = delete;
    TransferMenu& operator=(const TransferMenu&) = delete;

private:
    app::MainMenu& mMenu;
    std::unique_ptr<QtTransferHost> mHost;
    std::unique_ptr<TransferCommands> mCommands;
};

}  // namespace transfer::ui
