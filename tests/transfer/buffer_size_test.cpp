// The reply to the buffer size command: only what the transfer program can
// answer is taken; a reply damaged on the line is asked again, and a
// transfer that never hears a good one says why.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "support/temp_dir.h"
#include "transfer/transfer_plan.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::IsProgramBufferReply;
using transfer::kDiscImage;

namespace {

// The buffer size the program in the resources is typed with, read from its
// text: the number it answers.
long TypedProgramBufferSize() {
    std::ifstream in(std::string(SECTROVE_SOURCE_ROOT) + "/resources/zaradovo.bas");
    std::stringstream text;
    text << in.rdbuf();
    std::smatch m;
    const std::string s = text.str();
    if (!std::regex_search(s, m, std::regex("BS%=([0-9]+)"))) return -1;
    return std::stol(m[1]);
}

}  // namespace

TEST(BufferSizeReply, TheTypedProgramsAnswerIsTaken) {
    const long size = TypedProgramBufferSize();
    ASSERT_GT(size, 0) << "no BS%= in resources/zaradovo.bas";
    EXPECT_TRUE(IsProgramBufferReply(std::to_string(size) + "\r"));
    for (const char* good : {"256\r", "512\r", "1024\r", "2048\r", "4096\r", "8192\r"})
        EXPECT_TRUE(IsProgramBufferReply(good)) << good;
}

// Every single bit flipped anywhere in "8192" CR gives a reply the program
// cannot give; so do sizes it cannot hold and replies with more or less.
TEST(BufferSizeReply, EveryOneBitDamageAndEveryOtherFormIsRefused) {
    const std::string good = "8192\r";
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = good;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            EXPECT_FALSE(IsProgramBufferReply(damaged)) << "byte " << at << " bit " << bit;
        }
    }
    for (const char* bad : {"", "8192", "08192\r", "8192\r\r", "8192\n\r", " 8192\r", "300\r", "9192\r", "16384\r",
                            "65535\r", "128\r", "0\r", "\r", "8192\r8192\r"})
        EXPECT_FALSE(IsProgramBufferReply(bad)) << bad;
}

// One damaged reply ("9192" for "8192") is asked again: the transfer goes on
// in whole chunks, never in chunks the BBC refuses.
TEST(BufferSizeReply, OneDamagedReplyIsAskedAgainAndTheTransferRunsInWholeChunks) {
    for (const bool receive : {true, false}) {
        SCOPED_TRACE(receive ? "receive" : "send");
        Rig rig(640);
        rig.peer.bufferSize = 8192;
        rig.peer.Format({{600, 40}}, 5);
        rig.peer.damagedBufferReplies = {"9192\r"};
        rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        TempDir dir;
        const std::vector<std::uint8_t> disc = rig.peer.disc;
        if (receive) {
            rig.host.receiveFile = dir / "r.adf";
            std::filesystem::path file;
            EXPECT_TRUE(rig.transfer.RX_DISC(0, kDiscImage, file));
            EXPECT_EQ(ReadFile(dir / "r.adf"), disc);
        } else {
            std::vector<std::uint8_t> image = disc;
            for (std::size_t i = 512; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(image[i] + 1);
            WriteFile(dir / "s.adf", image);
            rig.host.sendFile = dir / "s.adf";
            EXPECT_TRUE(rig.transfer.TX_DISC(0, kDiscImage));
            EXPECT_EQ(rig.peer.disc, image);
        }
        EXPECT_TRUE(rig.fake.messages.empty()) << rig.fake.messages.front();
        EXPECT_EQ(rig.transfer.BadSectors(), 0);
        for (const std::string& c : rig.peer.commands) EXPECT_FALSE(c.ends_with("/1")) << c << ": a single-sector chunk";
    }
}

// A BBC whose every reply comes damaged ends the transfer with the cause
// named, after a few questions, before any file is chosen.
TEST(BufferSizeReply, AlwaysDamagedEndsTheTransferNamingTheSize) {
    for (const bool receive : {true, false}) {
        SCOPED_TRACE(receive ? "receive" : "send");
        Rig rig(640);
        rig.peer.bufferSize = 8192;
        rig.peer.Format({{600, 40}}, 5);
        rig.peer.bufferReply = "9192\r";
        TempDir dir;
        rig.host.receiveFile = dir / "r.adf";
        rig.host.sendFile = dir / "s.adf";
        std::filesystem::path file;
        EXPECT_FALSE(receive ? rig.transfer.RX_DISC(0, kDiscImage, file) : rig.transfer.TX_DISC(0, kDiscImage));
        EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Unknown Track Buffer Size : 9192"});
        EXPECT_EQ(rig.Count("B"), 3);
        EXPECT_EQ(rig.Count("A"), 0);
        EXPECT_EQ(rig.Count("a"), 0);
        EXPECT_TRUE(rig.host.proposedNames.empty());
        EXPECT_EQ(rig.host.window.opens, 0);
    }
}
