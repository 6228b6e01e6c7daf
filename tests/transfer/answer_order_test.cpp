// A transfer takes an answer only as the answer to the command it sent
// last: a command the line delivers twice makes the BBC answer it twice, and
// the second answer must never land in the next chunk.
#include <gtest/gtest.h>

#include <algorithm>

#include "disc/module1.h"
#include "support/temp_dir.h"
#include "transfer/transfer_rig.h"

using namespace xfer_test;
using transfer::kDiscImage;

namespace {

constexpr std::size_t kChunkBytes = 32 * 256;

// Copies chunk `from` (of 32 sectors) of src over chunk `to` of dst.
void CopyChunk(const std::vector<std::uint8_t>& src, std::int64_t from, std::vector<std::uint8_t>& dst, std::int64_t to) {
    std::copy_n(src.begin() + from * 256, kChunkBytes, dst.begin() + to * 256);
}

// A BBC at the program's pace (8192-byte buffer, bytes at 19200 baud, the
// drive's time before each read or check) whose line delivers the command
// `repeated` twice; its 640-sector disc formatted with `freeRuns` from
// `seed`, and the image file the transfer receives into or sends from.
struct RepeatRig {
    RepeatRig(const std::vector<std::pair<std::int64_t, std::int64_t>>& freeRuns, std::uint32_t seed, const char* repeated,
              bool check) {
        rig.peer.bufferSize = 8192;
        rig.peer.instant = false;
        rig.peer.baud = 19200;
        rig.peer.readMs = 300;
        rig.peer.Format(freeRuns, seed);
        rig.fake.options["ZARADovoCheckBeforeTransfer"] = check;
        rig.peer.repeatCommand = repeated;
    }
    // Receives the disc as `mode` into the image file.
    bool Receive(std::int64_t mode) {
        rig.host.receiveFile = file;
        std::filesystem::path chosen;
        return rig.transfer.RX_DISC(0, mode, chosen);
    }
    // Sends `image`, put in the image file, as `mode`.
    bool Send(std::int64_t mode, const std::vector<std::uint8_t>& image) {
        WriteFile(file, image);
        rig.host.sendFile = file;
        return rig.transfer.TX_DISC(0, mode);
    }
    // The line delivered the command twice, and the transfer said nothing.
    void ExpectRepeatedAndNothingSaid() const {
        EXPECT_TRUE(rig.peer.repeatCommand.empty()) << "the command never came";
        EXPECT_TRUE(rig.fake.messages.empty()) << rig.fake.messages.front();
    }

    Rig rig{640};
    TempDir dir;
    std::filesystem::path file = dir / "d.adf";
};

}  // namespace

struct RepeatCase {
    const char* name;
    bool receive;
    bool check;              // check before transfer, with a target that fools a stale check answer
    const char* repeated;    // the command the line delivers twice, 150 ms apart
};

class RepeatedCommand : public ::testing::TestWithParam<RepeatCase> {};

// The second answer to a repeated command is put in doubt and the chunk
// it would have landed in is moved again: every sector ends right and
// nothing is left on the line.
TEST_P(RepeatedCommand, NeverLandsInTheNextChunk) {
    const RepeatCase c = GetParam();
    RepeatRig repeat({{600, 40}}, 11, c.repeated, c.check);
    Rig& rig = repeat.rig;
    const auto& file = repeat.file;
    std::vector<std::uint8_t> source = rig.peer.disc;  // what the target must end as
    if (c.receive) {
        if (c.check) {
            // The file as it stood holds, at sectors 256 on, what the disc
            // holds at 224: a check answer for 224 taken for 256 says "same".
            std::vector<std::uint8_t> old = source;
            CopyChunk(source, 224, old, 256);
            WriteFile(file, old);
        }
        EXPECT_TRUE(repeat.Receive(kDiscImage));
        EXPECT_TRUE(ReadFile(file) == source) << "sectors differ";
    } else {
        // The image holds at 256 what the drive holds at 224, and the drive
        // holds something else at 256.
        CopyChunk(source, 224, source, 256);
        for (std::size_t i = 256 * 256; i < 288 * 256; ++i) rig.peer.disc[i] = static_cast<std::uint8_t>(i * 13 + 1);
        if (!c.check) std::fill(rig.peer.disc.begin() + 512, rig.peer.disc.end(), std::uint8_t{0});
        EXPECT_TRUE(repeat.Send(kDiscImage, source));
        EXPECT_TRUE(rig.peer.disc == source) << "sectors differ";
    }
    repeat.ExpectRepeatedAndNothingSaid();
    // Nothing the transfer did not ask for is still to come.
    rig.pump.ProcessEventsFor(20000);
    EXPECT_FALSE(rig.link->UnaskedBytesWaiting());
}

INSTANTIATE_TEST_SUITE_P(
    Chunks, RepeatedCommand,
    ::testing::Values(RepeatCase{"map", true, false, "A0/0/2"}, RepeatCase{"read", true, false, "A0/224/32"}, RepeatCase{"check_receive", true, true, "c0/224/32"},
                      RepeatCase{"write", false, false, "a0/224/32"}, RepeatCase{"check_send", false, true, "c0/224/32"}),
    [](const auto& info) { return std::string(info.param.name); });


// The opening's questions (the buffer size, the ADFS selection, the drive,
// its free space) delivered twice by the line, the second time after a
// pause: the second answer comes while a later question waits for its own,
// and is never taken for it. The transfer goes on to its end.
struct OpeningRepeat {
    bool receive;
    const char* repeated;
    double afterMs;
};

class RepeatedOpeningCommand : public ::testing::TestWithParam<OpeningRepeat> {};

TEST_P(RepeatedOpeningCommand, IsNeverTakenForTheNextAnswer) {
    const OpeningRepeat c = GetParam();
    RepeatRig repeat({{64, 576}}, 23, c.repeated, false);
    Rig& rig = repeat.rig;
    rig.peer.repeatAfterMs = c.afterMs;
    std::vector<std::uint8_t> source = rig.peer.disc;
    if (c.receive) {
        EXPECT_TRUE(repeat.Receive(transfer::kDataImage));
        const std::vector<std::uint8_t> got = ReadFile(repeat.file);
        EXPECT_TRUE(got.size() >= 64 * 256 && std::equal(got.begin(), got.begin() + 64 * 256, source.begin()))
            << "sectors differ";
    } else {
        for (std::size_t i = 512; i < 64 * 256; ++i) source[i] = static_cast<std::uint8_t>(i * 7 + 5);
        EXPECT_TRUE(repeat.Send(transfer::kDataImage, source));
        EXPECT_TRUE(std::equal(source.begin(), source.begin() + 64 * 256, rig.peer.disc.begin())) << "sectors differ";
    }
    repeat.ExpectRepeatedAndNothingSaid();
}

INSTANTIATE_TEST_SUITE_P(
    Opening, RepeatedOpeningCommand,
    ::testing::ValuesIn([] {
        std::vector<OpeningRepeat> cases;
        for (const bool receive : {true, false})
            for (const char* command : {"B", "*FADFS", "*MOUNT0", "*FREE"})
                for (const double afterMs : {100.0, 400.0, 1200.0, 3000.0})
                    if (receive ? std::string_view(command) != "*FREE" : true) cases.push_back({receive, command, afterMs});
        return cases;
    }()),
    [](const auto& info) {
        std::string name = std::string(info.param.receive ? "receive_" : "send_") + info.param.repeated + "_" +
                           std::to_string(static_cast<int>(info.param.afterMs));
        name.erase(std::remove(name.begin(), name.end(), '*'), name.end());
        return name;
    });
