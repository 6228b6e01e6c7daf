// One bit flipped on the line in a sector command. Each digit still a digit,
// the command names other sectors (or another drive, or another count); the
// BBC must refuse it rather than answer those sectors as if for these, and the
// transfer must then end with every sector right. Every bit of every byte of
// a read, a check and a write command is flipped in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDiscImage;

namespace {

// The commands as they go out for the chunk of sectors 224 to 231, with their
// check (0 + 3 * 224 + 7 * 8 = 728), written out by hand.
const std::string kReadLine = "A0\r224\r8\r728\r";
const std::string kCheckLine = "c0\r224\r8\r728\r";
const std::string kWriteLine = "a0\r224\r8\r728\r";

// A transfer with one bit of one byte of `command` flipped on its way to the
// BBC (the first time it goes out): it must end with every sector right.
void TransferWithAFlip(const std::string& command, std::size_t byte, int bit) {
    SCOPED_TRACE("bit " + std::to_string(bit) + " of byte " + std::to_string(byte) + " of " +
                 ::testing::PrintToString(command));
    Rig rig(640);
    SlowPeer(rig, 43);
    // A send checks each chunk first, so that the check and the write both go out.
    const bool receive = command[0] == 'A';
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = !receive;
    rig.port.flipIn = command.substr(0, command.find('\r', 3) + 1);  // up to the first sector
    rig.port.flipByte = byte;
    rig.port.flipBit = bit;
    TempDir dir;
    const auto file = dir / "d.adf";
    const std::vector<std::uint8_t> before = rig.peer.disc;
    std::vector<std::uint8_t> source = before;
    bool ok = false;
    if (receive) {
        rig.host.receiveFile = file;
        std::filesystem::path chosen;
        ok = rig.transfer.RX_DISC(0, kDiscImage, chosen);
        EXPECT_TRUE(ReadFile(file) == before) << "the received image differs from the disc";
        EXPECT_TRUE(rig.peer.disc == before) << "a receive changed the disc";
    } else {
        // Every chunk from 216 to 239 differs, so each is written.
        for (std::size_t i = 216 * 256; i < 240 * 256; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 3);
        WriteFile(file, source);
        rig.host.sendFile = file;
        ok = rig.transfer.TX_DISC(0, kDiscImage);
        EXPECT_TRUE(rig.peer.disc == source) << "the disc differs from the image sent";
    }
    EXPECT_TRUE(rig.port.flipIn.empty()) << "the command never went out";
    EXPECT_TRUE(ok) << (rig.fake.messages.empty() ? std::string("no message") : rig.fake.messages.front());
}

void EveryFlipOf(const std::string& command) {
    for (std::size_t byte = 0; byte < command.size(); ++byte)
        for (int bit = 0; bit < 8; ++bit) TransferWithAFlip(command, byte, bit);
}

TEST(FlippedCommand, AReadIsNeverObeyedAsAnother) { EveryFlipOf(kReadLine); }
TEST(FlippedCommand, ACheckIsNeverObeyedAsAnother) { EveryFlipOf(kCheckLine); }
TEST(FlippedCommand, AWriteIsNeverObeyedAsAnother) { EveryFlipOf(kWriteLine); }

}  // namespace
