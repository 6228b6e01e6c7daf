// Sending image files to the simulated BBC's drive.
#include <gtest/gtest.h>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDataImage;
using transfer::kDiscImage;

namespace {

// An image of `sectors` whose map holds the free runs; every byte noisy.
std::vector<std::uint8_t> Image(std::int64_t sectors, const std::vector<std::pair<std::int64_t, std::int64_t>>& runs, std::uint32_t seed) {
    // Formatting a throwaway model gives the image the same map layout as the simulated drive, so
    // the transfer can read its free runs from the file.
    xfer_peer::DiscPeer model(sectors);
    model.Format(runs, seed);
    return model.disc;
}

// The .adl file of a disc held in sector order.
std::vector<std::uint8_t> Interleave(const std::vector<std::uint8_t>& disc) {
    // The file alternates sides track by track, while the disc holds the whole of side 0 first.
    // The sums suit 2560 sectors only; on a smaller disc the doubled track number would write past
    // the end of the file.
    std::vector<std::uint8_t> file(disc.size());
    for (std::size_t s = 0; s < disc.size() / 256; ++s) {
        // Sector 1300, for example, is side 1, track 1, sector 4 of the track, and lands at file
        // sector (1 * 2 + 1) * 16 + 4 = 52.
        const std::size_t side = s / 1280, track = (s % 1280) / 16;
        std::copy_n(disc.begin() + static_cast<long>(s * 256), 256, file.begin() + static_cast<long>(((track * 2 + side) * 16 + s % 16) * 256));
    }
    return file;
}

}  // namespace

// One whole-disc send. The extension of the name, in either letter case, picks the file layout,
// and the mode decides whether free sectors are sent too.
struct SendCase {
    std::int64_t sectors;
    const char* name;
    std::int64_t mode;
};

class SendWhole : public ::testing::TestWithParam<SendCase> {};

TEST_P(SendWhole, DriveMatchesTheFile) {
    const SendCase c = GetParam();
    Rig rig(c.sectors);
    // With the check off each planned chunk is written, which the count of a5/ commands below
    // depends on.
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    // The free run starts halfway and covers a quarter of the disc: 640 sectors leave 320 to 479
    // free and 480 to send. Both ends fall on multiples of 8 for the sizes used, so no chunk is
    // cut short.
    const auto disc = Image(c.sectors, {{c.sectors / 2, c.sectors / 4}}, 99);
    rig.peer.Format({}, 5);  // the drive holds something else
    const auto before = rig.peer.disc;
    TempDir dir;
    const std::string name = c.name;
    // An .adl file must be interleaved on disk to match what the transfer expects. The other kinds
    // are stored in plain sector order.
    WriteFile(dir / name, name.ends_with("adl") || name.ends_with("ADL") ? Interleave(disc) : disc);
    rig.host.sendFile = dir / name;
    ASSERT_TRUE(rig.transfer.TX_DISC(5, c.mode));
    auto expected = disc;
    if (c.mode == kDataImage)  // the free run keeps what the drive held
        std::copy_n(before.begin() + c.sectors / 2 * 256, c.sectors / 4 * 256, expected.begin() + c.sectors / 2 * 256);
    EXPECT_TRUE(rig.peer.disc == expected);
    EXPECT_EQ(rig.host.window.title, "Send Disc Image");
    EXPECT_TRUE(rig.host.window.finished);
    // This is also the total in the progress text: 480 of 640 sectors for a data image, all 640
    // for a disc image.
    const std::int64_t planned = c.mode == kDataImage ? c.sectors * 3 / 4 : c.sectors;
    EXPECT_EQ(rig.host.window.totals.front(), "Written 0 of " + std::to_string(planned));
    EXPECT_EQ(rig.host.window.total, "Written " + std::to_string(planned) + " of " + std::to_string(planned));
    EXPECT_EQ(rig.host.sounds, std::vector<std::string>{"xfer.wav"});
    EXPECT_TRUE(rig.fake.messages.empty());
    // Eight sectors go out per command, so 480 planned sectors make 60 commands. A higher count
    // would mean that something was resent.
    EXPECT_EQ(rig.Count("a5/"), static_cast<int>(planned / 8));
    EXPECT_EQ(rig.Count("*MOUNT5"), 1);
    EXPECT_EQ(rig.Count("*FREE"), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SendWhole,
                         ::testing::Values(SendCase{640, "GAMES.adf", kDiscImage}, SendCase{640, "games.ADF", kDataImage},
                                           SendCase{1280, "big.adf", kDiscImage}, SendCase{2560, "two.adl", kDiscImage},
                                           SendCase{2560, "two.ADL", kDataImage}, SendCase{4096, "hd.dat", kDiscImage},
                                           SendCase{4096, "hd.DAT", kDataImage}));

// The option is left as the rig sets it, and the c0/ commands show that the check is on.
TEST(Send, CheckBeforeTransferSendsOnlyWhatDiffers) {
    Rig rig(640);
    const auto disc = Image(640, {{320, 100}}, 3);
    rig.peer.disc = disc;
    // One flipped bit in sector 200 spoils a single chunk, the one that starts exactly there
    // because 200 is a multiple of 8.
    rig.peer.disc[200 * 256] ^= 1;
    TempDir dir;
    WriteFile(dir / "s.adf", disc);
    rig.host.sendFile = dir / "s.adf";
    ASSERT_TRUE(rig.transfer.TX_DISC(0, kDiscImage));
    // Each of the 640 / 8 = 80 chunks is checked, though only one of them is then written.
    EXPECT_EQ(rig.Count("c0/"), 80);
    EXPECT_EQ(rig.Count("a0/"), 1);
    EXPECT_EQ(rig.Count("a0/200/8"), 1);
    EXPECT_TRUE(rig.peer.disc == disc);
    EXPECT_EQ(rig.transfer.Retries() + rig.transfer.BadCrcs() + rig.transfer.BadSectors(), 0);

    // A check the drive cannot read: the chunk is written, nothing counted.
    rig.peer.badReads = {40};
    // The first send left the drive equal to the file, so in this second run only the unreadable
    // sector 40 can cause a write. Clearing the log keeps the first run's commands out of the
    // counts.
    rig.peer.commands.clear();
    ASSERT_TRUE(rig.transfer.TX_DISC(0, kDiscImage));
    EXPECT_EQ(rig.Count("a0/"), 1);
    EXPECT_EQ(rig.Count("a0/40/8"), 1);
    EXPECT_EQ(rig.transfer.Retries() + rig.transfer.BadCrcs() + rig.transfer.BadSectors(), 0);
}

// A fault to arm on the peer, with the counters it should leave. The arm member is a plain
// function pointer, so the lambdas given for it cannot capture anything.
struct SendFault {
    const char* name;
    void (*arm)(xfer_peer::Faults&);
    bool check;
    std::int64_t retries, badCrcs;
    int esc2;
};

class SendFaults : public ::testing::TestWithParam<SendFault> {};

TEST_P(SendFaults, EachFaultRaisesItsCounterAndTheChunkIsResent) {
    const SendFault c = GetParam();
    Rig rig(640);
    // A silent check can only show up when checking is on; the write faults run without it, so
    // each chunk reaches the write path.
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = c.check;
    const auto disc = Image(640, {{500, 140}}, 7);
    TempDir dir;
    WriteFile(dir / "s.adf", disc);
    rig.host.sendFile = dir / "s.adf";
    c.arm(rig.peer.faults);
    ASSERT_TRUE(rig.transfer.TX_DISC(0, kDataImage));
    EXPECT_EQ(rig.transfer.Retries(), c.retries);
    EXPECT_EQ(rig.transfer.BadCrcs(), c.badCrcs);
    // The window must show the same figures as the transfer's own counters.
    EXPECT_EQ(rig.host.window.retries, c.retries);
    EXPECT_EQ(rig.host.window.badCrcs, c.badCrcs);
    EXPECT_EQ(rig.Count("ESC2"), c.esc2);
    // Only sectors 0 to 499 are compared, since the free run from 500 on is not sent in this mode.
    EXPECT_TRUE(std::equal(disc.begin(), disc.begin() + 500 * 256, rig.peer.disc.begin()));
}

// Silence counts as a retry and a wrong CRC as a bad CRC, never both. Only the missing ready
// marker needs an ESC2 before the resend; three wrong CRCs leave the retry count at 0.
INSTANTIATE_TEST_SUITE_P(
    Faults, SendFaults,
    ::testing::Values(SendFault{"no_ready_marker", [](xfer_peer::Faults& f) { f.noReadyMarkers = 1; }, false, 1, 0, 1},
                      SendFault{"silent_crc", [](xfer_peer::Faults& f) { f.silentWriteCrcs = 1; }, false, 1, 0, 0},
                      SendFault{"wrong_crc", [](xfer_peer::Faults& f) { f.wrongWriteCrcs = 3; }, false, 0, 3, 0},
                      SendFault{"silent_check", [](xfer_peer::Faults& f) { f.silentChecks = 2; }, true, 2, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Send, UnwritableSectorIsRetriedSectorBySectorThenGivenUp) {
    Rig rig(640);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    const auto disc = Image(640, {{600, 40}}, 7);
    rig.peer.Format({}, 1);
    const auto before = rig.peer.disc;
    rig.peer.badWrites = {20};  // the fifth of 16..23
    TempDir dir;
    WriteFile(dir / "s.adf", disc);
    rig.host.sendFile = dir / "s.adf";
    ASSERT_TRUE(rig.transfer.TX_DISC(0, kDataImage));
    // Two writes take in sector 20 and fail, the chunk a0/16/8 and the single a0/20/1, which
    // accounts for the count of 2.
    EXPECT_EQ(rig.transfer.BadSectors(), 2);
    EXPECT_EQ(rig.host.window.badSectors, 2);
    // After the chunk fails, its sectors go one at a time up to the bad one. Full chunks then
    // resume at once from 21, so later chunks no longer start on multiples of 8.
    const std::vector<std::string> around{"a0/16/8", "a0/16/1", "a0/17/1", "a0/18/1", "a0/19/1", "a0/20/1", "a0/21/8"};
    const std::vector<std::string> exchanges = rig.Exchanges();
    // The search wants these exchanges next to each other and in this order, so an extra retry
    // among them would fail the test.
    EXPECT_NE(std::search(exchanges.begin(), exchanges.end(), around.begin(), around.end()), exchanges.end());
    auto expected = disc;
    std::copy_n(before.begin() + 600 * 256, 40 * 256, expected.begin() + 600 * 256);
    // The sector given up keeps its old contents, while the send still succeeds without a message.
    std::copy_n(before.begin() + 20 * 256, 256, expected.begin() + 20 * 256);
    EXPECT_TRUE(rig.peer.disc == expected);
    // The skipped sector counts as done, so the total still reaches the planned 640 - 40 = 600.
    EXPECT_EQ(rig.transfer.SectorsDone(), 600);
    EXPECT_TRUE(rig.fake.messages.empty());
}

// The stages of a send at which the abort flag is raised, each recognised by the hooks in the test
// below.
enum class SendAbortAt { ChunkStart, InsideBlock, AwaitingReady, AwaitingCrc, DuringCheck };

class SendAbort : public ::testing::TestWithParam<SendAbortAt> {};

TEST_P(SendAbort, SendsEsc2AndEnds) {
    const SendAbortAt at = GetParam();
    Rig rig(640);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = at == SendAbortAt::DuringCheck;
    const auto disc = Image(640, {{600, 40}}, 7);
    TempDir dir;
    WriteFile(dir / "s.adf", disc);
    rig.host.sendFile = dir / "s.adf";
    // Withheld markers keep the transfer waiting, which gives the event hook time to raise the
    // flag during that wait.
    if (at == SendAbortAt::AwaitingReady) rig.peer.faults.noReadyMarkers = 5;
    int events = 0;
    // This text appears once two chunks are done, so the flag goes up between chunks rather than
    // inside one.
    rig.host.window.onTotal = [&](const std::string& total) {
        if (at == SendAbortAt::ChunkStart && total == "Written 16 of 600") Module1::TXAbort = true;
    };
    rig.pump.onEvents = [&] {
        // Without this guard the hook could raise the flag again after the transfer had cleared it
        // and closed the window. It also keeps back() from being called before a command has
        // arrived.
        if (Module1::TXAbort || !rig.host.window.open) return;
        const std::string& last = rig.peer.commands.back();
        // The counter moves only while a0/0/8 is the latest command, because the conditions before
        // it short-circuit. The hundredth event therefore falls within the first block.
        if (at == SendAbortAt::InsideBlock && last == "a0/0/8" && ++events == 100) Module1::TXAbort = true;
        if (at == SendAbortAt::AwaitingReady && last == "a0/0/8") Module1::TXAbort = true;
        if (at == SendAbortAt::AwaitingCrc && last == "a0/0/8" && rig.port.written.ends_with(std::string("\x1b\x03", 2)))
            Module1::TXAbort = true;
        if (at == SendAbortAt::DuringCheck && last == "c0/8/8") Module1::TXAbort = true;
    };
    EXPECT_FALSE(rig.transfer.TX_DISC(0, kDataImage));
    EXPECT_FALSE(rig.host.window.open);
    EXPECT_TRUE(rig.host.sounds.empty());
    EXPECT_TRUE(rig.fake.messages.empty());
    EXPECT_EQ(rig.Count("ESC2"), 1);
    // The flag is global, so the transfer has to reset it or the next send would start out
    // aborted.
    EXPECT_FALSE(Module1::TXAbort);
    // The latest abort point comes after 16 sectors, so at most a third chunk may have been
    // started.
    EXPECT_LE(rig.Count("a0/"), 3);
    // An abort while waiting must end the send at once, not pass for a timeout and be retried.
    EXPECT_EQ(rig.transfer.Retries(), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, SendAbort,
                         ::testing::Values(SendAbortAt::ChunkStart, SendAbortAt::InsideBlock, SendAbortAt::AwaitingReady,
                                           SendAbortAt::AwaitingCrc, SendAbortAt::DuringCheck));

TEST(Send, RefusesBadFilesAndDrives) {
    struct Case {
        std::string file;
        std::vector<std::uint8_t> bytes;
        std::int64_t driveSectors;
        std::string freeReply;
        std::string message, title;
        bool mounted;  // the drive was selected before the refusal
    };
    const auto adf1280 = Image(1280, {{700, 10}}, 1);
    // The unknown extension is turned down before the drive is mounted. The other cases need the
    // drive's size or free map first, so their mount has already gone out.
    const std::vector<Case> cases{
        {"games.img", Image(640, {}, 1), 640, "", "Unknown image type", "Sectrove", false},
        {"big.adf", adf1280, 640, "", "Drive 0 is too small for the image", "Sectrove", true},
        {"short.adf", std::vector<std::uint8_t>(300, 0), 640, "", "Error reading free space map", "Sectrove", true},
        {"ok.adf", Image(640, {}, 1), 640, "0009F9", "Error getting free space", "GetDisc Error", true},
        {"ok.adf", Image(640, {}, 1), 640, "00QQ00\r000007\r", "Error getting free space", "GetDisc Error", true},
    };
    for (const Case& c : cases) {
        Rig rig(c.driveSectors);
        rig.peer.freeReply = c.freeReply;
        TempDir dir;
        WriteFile(dir / c.file, c.bytes);
        rig.host.sendFile = dir / c.file;
        EXPECT_FALSE(rig.transfer.TX_DISC(0, kDataImage)) << c.message;
        EXPECT_EQ(rig.fake.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(rig.fake.messageTitles, std::vector<std::string>{c.title});
        EXPECT_EQ(rig.Count("B"), 1);
        EXPECT_EQ(rig.Count("*MOUNT0"), c.mounted ? 1 : 0) << c.message;
        EXPECT_EQ(rig.Count("a"), 0);
        EXPECT_EQ(rig.host.window.opens, 0);
    }
    // A .dat larger than the drive is not refused.
    Rig rig(640);
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    TempDir dir;
    // All but the first 8 sectors are free, so a data send of this 1280-sector file touches only
    // sectors that the 640-sector drive has.
    WriteFile(dir / "hd.dat", Image(1280, {{8, 1272}}, 1));
    rig.host.sendFile = dir / "hd.dat";
    EXPECT_TRUE(rig.transfer.TX_DISC(0, kDataImage));
    EXPECT_TRUE(rig.fake.messages.empty());
}

TEST(Send, UnreadableFileIsRefusedBeforeTheDriveIsTouched) {
    Rig rig(640);
    TempDir dir;
    // A directory with an image's name exists but cannot be read as a file, so testing for
    // existence alone would not catch it.
    std::filesystem::create_directory(dir / "folder.adf");
    for (const auto& file : {dir / "folder.adf", dir / "missing.adf"}) {
        // Both files share one rig, so its logs are emptied to let each pass expect exactly one
        // message and one command.
        rig.peer.commands.clear();
        rig.fake.messages.clear();
        rig.host.sendFile = file;
        EXPECT_FALSE(rig.transfer.TX_DISC(0, kDiscImage));
        EXPECT_EQ(rig.fake.messages, std::vector<std::string>{"Cannot Read Image File : " + file.string()});
        EXPECT_EQ(rig.peer.commands, std::vector<std::string>{"B"});
    }
}

TEST(Send, CancelledDialogEndsSilently) {
    Rig rig(640);
    // No file was set on the host, which stands for a cancelled dialog. The B command has gone out
    // by then, but no mount follows.
    EXPECT_FALSE(rig.transfer.TX_DISC(0, kDiscImage));
    EXPECT_TRUE(rig.fake.messages.empty());
    EXPECT_EQ(rig.peer.commands, std::vector<std::string>{"B"});
    EXPECT_EQ(rig.host.window.opens, 0);
}

TEST(Send, NotConnectedConnectsFirst) {
    Rig rig(640);
    // Both the program's flag and the port itself must say closed for the send to open the
    // connection on its own.
    Module1::gSerialPortOpen = false;
    rig.port.open = false;
    TempDir dir;
    WriteFile(dir / "s.adf", Image(640, {{8, 632}}, 1));
    rig.host.sendFile = dir / "s.adf";
    rig.fake.options["ZARADovoCheckBeforeTransfer"] = false;
    EXPECT_TRUE(rig.transfer.TX_DISC(0, kDataImage));
    // This is an ASSERT because the lines below index the first two commands and must not run on a
    // shorter list.
    ASSERT_GE(rig.peer.commands.size(), 2u);
    EXPECT_EQ(rig.peer.commands[0], "S19200");
    EXPECT_EQ(rig.peer.commands[1], "B");
}
