// A drive without a disc, met by the transfers of the simulated BBC: the
// user is told the drive could not be selected, and once a disc is in, the
// next transfer works first time, whatever the BBC said late about the
// earlier attempt. Also a disc taken out in the middle of a receive and put
// back, and a block damaged on the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDataImage;
using transfer::kDiscImage;
using xfer_peer::EmptyDrive;

namespace {

struct EmptyCase {
    const char* name;
    EmptyDrive empty;
    bool send;
};

// A receive or a send of a data image of the first 100 sectors, drive 0.
struct Journey {
    explicit Journey(const EmptyCase& c) : send(c.send) {
        rig.peer.Format({{100, 540}}, 7);
        rig.peer.discIn = false;
        rig.peer.emptyDrive = c.empty;
        rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
        model.Format({{100, 540}}, 9);
        WriteFile(dir / "send.adf", model.disc);
        rig.host.sendFile = dir / "send.adf";
        rig.host.receiveFile = dir / "received.adf";
    }
    bool Run() {
        std::filesystem::path file;
        return send ? rig.transfer.TX_DISC(0, kDataImage) : rig.transfer.RX_DISC(0, kDataImage, file);
    }
    // The disc goes in `afterMs` later: a BBC waiting in *MOUNT answers it now.
    void InsertDisc(std::int64_t afterMs) {
        rig.clock.now += afterMs;
        rig.peer.InsertDisc(static_cast<double>(rig.clock.now));
    }
    // The used sectors arrived whole: in the image received, or on the BBC's disc.
    bool Moved() const {
        if (send) return std::equal(model.disc.begin(), model.disc.begin() + 100 * 256, rig.peer.disc.begin());
        const std::vector<std::uint8_t> file = ReadFile(dir / "received.adf");
        return file.size() >= 100 * 256 && std::equal(file.begin(), file.begin() + 100 * 256, rig.peer.disc.begin());
    }
    std::int64_t Trouble() const { return rig.transfer.Retries() + rig.transfer.BadCrcs() + rig.transfer.BadSectors(); }

    bool send;
    Rig rig{640};
    xfer_peer::DiscPeer model{640};
    TempDir dir;
};

class EmptyDriveJourney : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyDriveJourney, TheDriveIsNamedThenWithADiscInTheTransferWorksFirstTime) {
    Journey j(GetParam());
    EXPECT_FALSE(j.Run());
    // The BBC answered the buffer size and *FADFS: it is the drive that failed.
    EXPECT_EQ(j.rig.fake.messages, std::vector<std::string>{"Error setting drive 0"});
    EXPECT_EQ(j.rig.fake.messageTitles, std::vector<std::string>{"Sectrove"});
    EXPECT_EQ(j.rig.host.window.opens, 0);

    j.InsertDisc(20000);
    EXPECT_TRUE(j.Run());
    EXPECT_EQ(j.rig.fake.messages.size(), 1u) << j.rig.fake.messages.back();
    EXPECT_EQ(j.Trouble(), 0);
    EXPECT_TRUE(j.Moved());
}

INSTANTIATE_TEST_SUITE_P(Models, EmptyDriveJourney,
                         ::testing::Values(EmptyCase{"waits_receive", EmptyDrive::Waits, false},
                                           EmptyCase{"waits_send", EmptyDrive::Waits, true},
                                           EmptyCase{"errors_receive", EmptyDrive::Errors, false},
                                           EmptyCase{"errors_send", EmptyDrive::Errors, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmptyDrive, TheErrorMarkerIsAnsweredSoTheBbcSaysWhyAndListensAgain) {
    Journey j({"errors", EmptyDrive::Errors, false});
    EXPECT_FALSE(j.Run());
    EXPECT_EQ(j.rig.fake.messages, std::vector<std::string>{"Error setting drive 0"});
    // The marker went back whole, and the BBC's text was read, not left on the line.
    EXPECT_EQ(j.rig.Count("ERROR-ECHO"), 1);
    EXPECT_TRUE(j.rig.peer.Idle());
    EXPECT_EQ(Module1::RXLen, 0);
}

TEST(EmptyDrive, TryingAgainWithoutADiscNamesTheDriveAgain) {
    // The BBC still waits in *MOUNT: it holds the new commands unanswered.
    Journey j({"waits", EmptyDrive::Waits, false});
    EXPECT_FALSE(j.Run());
    j.rig.clock.now += 5000;
    EXPECT_FALSE(j.Run());
    EXPECT_EQ(j.rig.fake.messages, (std::vector<std::string>{"Error setting drive 0", "Error setting drive 0"}));
    // With the disc in, the BBC answers the old *MOUNT and the commands it
    // held; none of that is taken for the next transfer's replies.
    j.InsertDisc(5000);
    EXPECT_TRUE(j.Run());
    EXPECT_EQ(j.rig.fake.messages.size(), 2u) << j.rig.fake.messages.back();
    EXPECT_EQ(j.Trouble(), 0);
    EXPECT_TRUE(j.Moved());
}

// A BBC whose drive lost its disc answers nothing until it is back, then
// the read it waited in and every command sent meanwhile: none of those
// answers may be taken for a later chunk's. Its disc time (the pause before
// each read's answer) is short or longer than a drain's 2 s of silence.
class DiscOutMidReceive : public ::testing::TestWithParam<double> {};

TEST_P(DiscOutMidReceive, GivesTheRightSectorsOrFails) {
    Rig rig(640);
    rig.peer.Format({{320, 320}}, 11);
    // Paced at the line's speed, with the disc's time before each answer.
    rig.peer.instant = false;
    rig.peer.readMs = GetParam();
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    rig.host.receiveFile = dir / "r.adf";
    std::int64_t removedAt = -1;
    rig.pump.onEvents = [&] {
        if (removedAt < 0 && rig.Count("A0/") >= 10) {
            removedAt = rig.clock.now;
            rig.peer.discIn = false;
        }
        if (removedAt >= 0 && !rig.peer.discIn && rig.clock.now - removedAt >= 70000)
            rig.peer.InsertDisc(static_cast<double>(rig.clock.now));
    };
    std::filesystem::path file;
    ASSERT_TRUE(rig.transfer.RX_DISC(0, kDataImage, file)) << (rig.fake.messages.empty() ? "" : rig.fake.messages.back());
    ASSERT_GE(removedAt, 0);
    EXPECT_GE(rig.transfer.Retries(), 1);
    EXPECT_EQ(rig.transfer.BadCrcs(), 0);
    EXPECT_TRUE(rig.fake.messages.empty());
    const std::vector<std::uint8_t> bytes = ReadFile(dir / "r.adf");
    ASSERT_GE(bytes.size(), 320u * 256);
    int wrong = 0;
    for (std::int64_t s = 0; s < 320; ++s)
        wrong += !std::equal(bytes.begin() + s * 256, bytes.begin() + s * 256 + 256, rig.peer.disc.begin() + s * 256);
    EXPECT_EQ(wrong, 0) << "sectors of 320";
    // No read went out while one was owed: each read command was answered
    // before the next one was sent (the peer marks the one held for the
    // disc, whose answer came too late and is a retry).
    EXPECT_EQ(rig.Count("A0/") - rig.Count("A0/0/2"), 40 + rig.transfer.Retries()) << "chunks of 8 sectors, each read once, and the read that waited";
    EXPECT_EQ(rig.Count("A0/72/8 (waits)"), 1);
}

INSTANTIATE_TEST_SUITE_P(ReadTimes, DiscOutMidReceive, ::testing::Values(300.0, 2100.0),
                         [](const auto& info) { return info.param < 1000 ? std::string("quick_disc") : std::string("slow_disc"); });

struct DamageCase {
    const char* name;
    int damagedBlocks;
    std::set<std::int64_t> badWrites;
    std::int64_t badCrcs, badSectors;
};

class WriteTrouble : public ::testing::TestWithParam<DamageCase> {};

// A block damaged on the line is answered with the CRC of what arrived: a
// line error, counted and sent again until it arrives whole. Only a sector
// the drive cannot write is answered ESC 2 and counted as a bad sector.
TEST_P(WriteTrouble, LineDamageIsRetriedAndOnlyADiscErrorIsABadSector) {
    const DamageCase c = GetParam();
    Rig rig(640);
    xfer_peer::DiscPeer model(640);
    model.Format({{64, 576}}, 5);
    TempDir dir;
    WriteFile(dir / "s.adf", model.disc);
    rig.host.sendFile = dir / "s.adf";
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    rig.peer.faults.damagedBlocks = c.damagedBlocks;
    rig.peer.badWrites = c.badWrites;
    ASSERT_TRUE(rig.transfer.TX_DISC(0, kDataImage));
    EXPECT_EQ(rig.transfer.BadCrcs(), c.badCrcs);
    EXPECT_EQ(rig.transfer.BadSectors(), c.badSectors);
    EXPECT_EQ(rig.transfer.Retries(), 0);
    EXPECT_EQ(rig.peer.faults.damagedBlocks, 0);
    // Every sector the drive can write holds the image's bytes.
    for (std::int64_t s = 0; s < 64; ++s) {
        if (c.badWrites.count(s)) continue;
        EXPECT_TRUE(std::equal(model.disc.begin() + s * 256, model.disc.begin() + s * 256 + 256, rig.peer.disc.begin() + s * 256))
            << "sector " << s;
    }
    // A damaged chunk was sent again: 8 chunks of 8 sectors, one more write per damaged block.
    if (c.badWrites.empty()) { EXPECT_EQ(rig.Count("a0/"), 8 + c.damagedBlocks); }
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteTrouble,
                         ::testing::Values(DamageCase{"one_damaged_block", 1, {}, 1, 0},
                                           DamageCase{"three_damaged_blocks", 3, {}, 3, 0},
                                           // the chunk, then the sector on its own
                                           DamageCase{"a_sector_the_drive_cannot_write", 0, {20}, 0, 2},
                                           DamageCase{"both", 2, {20}, 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A *MOUNT lost on the line (a flipped bit makes its "*" a byte the BBC
// passes over; a repeated buffer-size question collides with it and both are
// dropped) gets no answer, as a *MOUNT of an empty drive waiting for its disc
// gets none. The transfer names the drive; the retry finds the BBC at its
// command loop (it answers the buffer size at once) and works, rather than
// naming the drive again and again without sending a command.
struct LostMount {
    const char* name;
    bool send;
    void (*lose)(Rig&);
};

class LostMountCommand : public ::testing::TestWithParam<LostMount> {};

TEST_P(LostMountCommand, IsNotTakenForABbcWaitingInIt) {
    const LostMount c = GetParam();
    Journey j({c.name, EmptyDrive::Errors, c.send});
    j.rig.peer.discIn = true;
    j.rig.peer.bufferSize = 8192;
    j.rig.peer.instant = false;
    j.rig.peer.readMs = 300;
    c.lose(j.rig);
    EXPECT_FALSE(j.Run());
    EXPECT_EQ(j.rig.fake.messages, std::vector<std::string>{"Error setting drive 0"});
    j.rig.clock.now += 5000;
    EXPECT_TRUE(j.Run()) << j.rig.fake.messages.back();
    EXPECT_EQ(j.rig.fake.messages.size(), 1u) << j.rig.fake.messages.back();
    EXPECT_TRUE(j.Moved());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LostMountCommand,
    ::testing::Values(LostMount{"flipped_receive", false, [](Rig& r) { r.port.flipIn = "*MOUNT0"; }},
                      LostMount{"flipped_send", true, [](Rig& r) { r.port.flipIn = "*MOUNT0"; }},
                      LostMount{"collided_receive", false,
                                [](Rig& r) {
                                    r.peer.repeatCommand = "B";
                                    r.peer.repeatAfterMs = 450;
                                }},
                      LostMount{"collided_send", true,
                                [](Rig& r) {
                                    r.peer.repeatCommand = "B";
                                    r.peer.repeatAfterMs = 450;
                                }}),
    [](const auto& info) { return std::string(info.param.name); });
