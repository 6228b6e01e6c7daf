// The sixteen drive items of the ZARA Dovo menu: receive or send a disc image
// or a data image for BBC drive 0, 1, 4 or 5.
//
// Each command holds the operation gate while its transfer runs, so that no
// other link, disc or card command starts inside it. A successful receive
// opens the received file as the current disc when "Auto Load Image On
// Successful XFER" is checked at that moment; a changed current disc is first
// offered for saving, and cancelling that keeps the current disc.
//
//   transfer::TransferCommands commands(host, ports, {openDisc, querySave});
//   commands.Register(app::frmMainMenu());   // "ReceiveDiscImageDrive0_Action", ...
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "link/link_port.h"
#include "transfer/disc_transfer.h"

namespace app {
class MainMenu;
}

namespace transfer {

struct DriveItem {
    const char* item;      // its handler is item + "_Action"
    bool receive;
    std::int64_t mode;
    std::int64_t drive;
};

inline constexpr std::array<DriveItem, 16> kDriveItems{{
    {"ReceiveDiscImageDrive0", true, kDiscImage, 0}, {"ReceiveDiscImageDrive1", true, kDiscImage, 1},
    {"ReceiveDiscImageDrive4", true, kDiscImage, 4}, {"ReceiveDiscImageDrive5", true, kDiscImage, 5},
    {"SendDiscImageDrive0", false, kDiscImage, 0},   {"SendDiscImageDrive1", false, kDiscImage, 1},
    {"SendDiscImageDrive4", false, kDiscImage, 4},   {"SendDiscImageDrive5", false, kDiscImage, 5},
    {"ReceiveDataImageDrive0", true, kDataImage, 0}, {"ReceiveDataImageDrive1", true, kDataImage, 1},
    {"ReceiveDataImageDrive4", true, kDataImage, 4}, {"ReceiveDataImageDrive5", true, kDataImage, 5},
    {"SendDataImageDrive0", false, kDataImage, 0},   {"SendDataImageDrive1", false, kDataImage, 1},
    {"SendDataImageDrive4", false, kDataImage, 4},   {"SendDataImageDrive5", false, kDataImage, 5},
}};

// What auto-load uses of the main window's disc commands.
struct DiscOpening {
    // Opens an image file as the current disc (the browser's OpenDisc).
    std::function<bool(const std::filesystem::path&)> openDisc;
    // Offers to save the changed current disc; false: the user cancelled.
    std::function<bool()> querySaveChanges;
};

class TransferCommands {
public:
    TransferCommands(TransferHost& host, serial::PortLister ports, DiscOpening discs);

    // The command of one drive item; returns false.
    bool Run(const DriveItem& item);

    void Register(app::MainMenu& menu);
    void Unregister(app::MainMenu& menu);

    DiscTransfer& Transfer() { return mTransfer; }

private:
    DiscTransfer mTransfer;
    serial::PortLister mPorts;
    DiscOpening mDiscs;
};

}  // namespace transfer
