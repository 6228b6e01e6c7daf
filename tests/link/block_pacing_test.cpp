// The pause after each byte of a coded block runs from the write to an
// absolute deadline 1 ms later on the link's clock, in microseconds: a write
// that takes time or a wake-up that comes late does not move the deadline.
// Virtual time only: the clock moves when the port writes and when the pump
// waits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/module1.h"
#include "link/serial_link.h"
#include "support/fake_host.h"

namespace {

class MicroClock final : public serial::Clock {
public:
    std::int64_t NowMs() override { return us / 1000; }
    std::int64_t NowUs() override { return us; }
    std::int64_t us = 5'000'123;  // not on a millisecond
};

// Each write takes writeCostUs of the clock; its start time is recorded.
class CostlyPort final : public serial::SerialPort {
public:
    explicit CostlyPort(MicroClock& clock) : mClock(clock) {}
    void SetPort(const std::string&) override {}
    std::string Port() const override { return "/dev/ttyS9"; }
    bool Open() override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    void SetBaudRate(int) override {}
    int BaudRate() const override { return 19200; }
    void SetFraming8N1() override {}
    void Write(std::string_view bytes) override {
        for (char c : bytes) {
            starts.push_back(mClock.us);
            wire.push_back(c);
            mClock.us += writeCostUs;
        }
    }
    void Drain() override {}
    std::string ReadAll() override { return {}; }
    void Poll() override {}

    bool open = true;
    std::int64_t writeCostUs = 0;
    std::vector<std::int64_t> starts;
    std::string wire;

private:
    MicroClock& mClock;
};

// Wakes lateUs after each deadline it is given, as a busy host would.
class LatePump final : public serial::Pump {
public:
    explicit LatePump(MicroClock& clock) : mClock(clock) {}
    void ProcessEventsOnce() override {}
    void ProcessEventsFor(int ms) override { mClock.us += std::int64_t{ms} * 1000; }
    void ProcessEventsUntil(serial::Clock&, std::int64_t deadlineUs) override {
        asked.push_back({mClock.us, deadlineUs});
        if (mClock.us < deadlineUs) mClock.us = deadlineUs + lateUs;
    }
    struct Ask {
        std::int64_t at, deadline;
    };
    std::int64_t lateUs = 0;
    std::vector<Ask> asked;

private:
    MicroClock& mClock;
};

class BlockPacingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Module1::ResetAll();
        Module1::Init();
        Module1::gSerialPortOpen = true;
        serial::Install(&link);
    }
    void TearDown() override { serial::Install(nullptr); }

    FakeHost host;
    MicroClock clock;
    CostlyPort port{clock};
    LatePump pump{clock};
    serial::SerialLink link{port, clock, pump};
};

struct PacingCase {
    std::int64_t writeCostUs, lateUs, gapUs;  // gapUs: from one write's start to the next's
};

class BlockPacingCases : public BlockPacingTest, public ::testing::WithParamInterface<PacingCase> {};

TEST_P(BlockPacingCases, EachPauseEndsOneMillisecondAfterItsWrite) {
    port.writeCostUs = GetParam().writeCostUs;
    pump.lateUs = GetParam().lateUs;
    const std::vector<std::uint8_t> zeros(512, 0);  // 27 0 255 0, 27 0 255 0, 0, 0, 27 3
    int crc = 0;
    link.Send_Sectors(zeros, crc, 2);
    ASSERT_EQ(port.wire.size(), 12u);
    ASSERT_EQ(pump.asked.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) {
        const std::int64_t writeEnd = port.starts[i] + GetParam().writeCostUs;
        EXPECT_EQ(pump.asked[i].at, writeEnd) << "byte " << i;
        EXPECT_EQ(pump.asked[i].deadline, writeEnd + 1000) << "byte " << i;
        if (i > 0) { EXPECT_EQ(port.starts[i] - port.starts[i - 1], GetParam().gapUs) << "byte " << i; }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockPacingCases,
                         ::testing::Values(PacingCase{0, 0, 1000}, PacingCase{37, 0, 1037},
                                           PacingCase{37, 13, 1050}, PacingCase{0, 250, 1250}));

// A pump that waits only in whole milliseconds (the default wait) still
// pauses at least 1 ms, and no more than 2, after each byte.
class MillisecondPump final : public serial::Pump {
public:
    explicit MillisecondPump(MicroClock& clock) : mClock(clock) {}
    void ProcessEventsOnce() override {}
    void ProcessEventsFor(int ms) override { mClock.us += std::int64_t{ms} * 1000; }

private:
    MicroClock& mClock;
};

TEST_F(BlockPacingTest, TheDefaultWaitRoundsUpToWholeMilliseconds) {
    MillisecondPump msPump(clock);
    serial::SerialLink msLink(port, clock, msPump);
    port.writeCostUs = 300;
    const std::vector<std::uint8_t> data(256, 0x41);  // 27 0 255 65, 65, 27 3
    int crc = 0;
    msLink.Send_Sectors(data, crc, 1);
    ASSERT_EQ(port.starts.size(), 7u);
    for (std::size_t i = 1; i < port.starts.size(); ++i) EXPECT_EQ(port.starts[i] - port.starts[i - 1], 1300);
}

}  // namespace
