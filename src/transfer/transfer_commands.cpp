/*
 * Takes a drive item from the menu through to its transfer. Run looks for a port, takes the
 * operation gate, hands the work to mTransfer and, after a successful receive, may open the new
 * file. It returns false on every path, so its result says nothing about how the transfer went.
 */
#include "transfer/transfer_commands.h"

#include "app/main_menu.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "disc/operation_gate.h"
#include "link/serial_link.h"

namespace transfer {

TransferCommands::TransferCommands(TransferHost& host, serial::PortLister ports, DiscOpening discs)
    : mTransfer(host), mPorts(std::move(ports)), mDiscs(std::move(discs)) {}

bool TransferCommands::Run(const DriveItem& item) {
    // Without a link installed there is no port to talk through either.
    if (!mPorts || mPorts().empty() || !serial::Installed()) {
        host::ShowMessage("No Serial Ports Found On System");
        return false;
    }
    std::filesystem::path file;
    bool received = false;
    {
        // hold lives until the end of this inner block, and with it the gate. The auto-load below
        // needs that end, as it runs after the gate is released.
        auto hold = ops::TryAcquire(item.receive ? kReceiveTitle : kSendTitle);
        if (!hold) return false;  // another operation runs
        if (!item.receive) {
            mTransfer.TX_DISC(item.drive, item.mode);
            return false;
        }
        received = mTransfer.RX_DISC(item.drive, item.mode, file);
    }
    // The gate is free again: opening the received disc is an ordinary open.
    if (!received || !host::OptionChecked("OptionsAutoLoad")) return false;
    if (Module1::gDirty && mDiscs.querySaveChanges && !mDiscs.querySaveChanges()) return false;
    if (mDiscs.openDisc) mDiscs.openDisc(file);
    return false;
}

void TransferCommands::Register(app::MainMenu& menu) {
    // The handler refers to the constexpr array and to this object, so Unregister must run before
    // this object is destroyed.
    for (const DriveItem& item : kDriveItems)
        menu.Register(std::string(item.item) + "_Action", [this, &item] { return Run(item); });
}

void TransferCommands::Unregister(app::MainMenu& menu) {
    for (const DriveItem& item : kDriveItems) menu.Unregister(std::string(item.item) + "_Action");
}

}  // namespace transfer
