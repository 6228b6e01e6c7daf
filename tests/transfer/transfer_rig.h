// The transfers wired to the simulated BBC disc in virtual time: the port
// hands every byte written to the peer and delivers the peer's bytes as they
// fall due on a clock that only the pump moves, so the link's waits (10 s,
// 2 s of drain) take no real time. The desktop is faked: the file dialogs
// answer what the test put there, the progress window records what it shows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/link_port.h"
#include "link/serial_link.h"
#include "support/fake_host.h"
#include "transfer/disc_peer.h"
#include "transfer/disc_transfer.h"

namespace xfer_test {

class Clock final : public serial::Clock {
public:
    std::int64_t NowMs() override { return now; }
    std::int64_t now = 0;
};

class PeerLine final : public serial::SerialPort {
public:
    PeerLine(xfer_peer::DiscPeer& peer, Clock& clock) : mPeer(peer), mClock(clock) {}
    void SetPort(const std::string& location) override { mLocation = location; }
    std::string Port() const override { return mLocation; }
    bool Open() override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    void SetBaudRate(int baud) override { mBaud = baud; }
    int BaudRate() const override { return mBaud; }
    void SetFraming8N1() override {}
    void Write(std::string_view bytes) override;
    void Drain() override {}
    std::string ReadAll() override;
    void Poll() override { Deliver(); }
    void Deliver();

    bool open = false;
    std::string written;  // every byte written
    std::function<void()> onWrite;  // after each write reached the peer (a write that blocks, say)
    // Line damage towards the BBC: the first write that starts with flipIn
    // reaches the peer with bit flipBit of its byte flipByte flipped; flipIn
    // is cleared then.
    std::string flipIn;
    std::size_t flipByte = 0;
    int flipBit = 0;

private:
    xfer_peer::DiscPeer& mPeer;
    Clock& mClock;
    std::string mLocation;
    int mBaud = 19200;
    std::string mPending;
};

class Pump final : public serial::Pump {
public:
    Pump(PeerLine& port, Clock& clock) : mPort(port), mClock(clock) {}
    void ProcessEventsOnce() override;
    void ProcessEventsFor(int ms) override;
    std::function<void()> onEvents;  // a user's click, say

private:
    PeerLine& mPort;
    Clock& mClock;
};

// The progress window, recording.
class Window final : public transfer::ProgressWindow {
public:
    struct State {
        bool open = false, finished = false;
        int opens = 0, closes = 0;
        std::string title = "Receive Disc Image", block, total;
        std::int64_t retries = -1, badCrcs = -1, badSectors = -1;
        std::vector<double> progress;
        std::vector<std::string> totals;
        std::function<void(const std::string&)> onTotal;  // a click as the total changes
    };
    explicit Window(State& s) : s(s) {}
    void Open() override;
    void SetTitle(const std::string& t) override { s.title = t; }
    void SetBlockText(const std::string& t) override { s.block = t; }
    void SetTotalText(const std::string& t) override {
        s.total = t;
        s.totals.push_back(t);
        if (s.onTotal) s.onTotal(t);
    }
    void SetRetries(std::int64_t v) override { s.retries = v; }
    void SetBadCrcs(std::int64_t v) override { s.badCrcs = v; }
    void SetBadSectors(std::int64_t v) override { s.badSectors = v; }
    void SetProgress(double p) override { s.progress.push_back(p); }
    void Finish() override { s.finished = true; }
    void Close() override { s.open = false; ++s.closes; }
    State& s;
};

class Host final : public transfer::TransferHost {
public:
    std::optional<std::filesystem::path> ChooseReceiveFile(const std::string& proposed,
                                                           const std::string& extension) override {
        proposedNames.push_back(proposed);
        extensions.push_back(extension);
        return receiveFile;
    }
    std::optional<std::filesystem::path> ChooseSendFile() override { return sendFile; }
    std::unique_ptr<transfer::ProgressWindow> NewProgressWindow() override { return std::make_unique<Window>(window); }
    void PlayWAV(const std::string& name) override { sounds.push_back(name); }

    std::optional<std::filesystem::path> receiveFile, sendFile;
    std::vector<std::string> proposedNames, extensions, sounds;
    Window::State window;
};

// Everything a transfer test needs; the link is installed and already connected.
struct Rig {
    explicit Rig(std::int64_t sectors = 640);
    ~Rig();
    // The bytes written to the port, split into the commands the peer saw.
    const std::vector<std::string>& Commands() const { return peer.commands; }
    int Count(const std::string& prefix) const;
    // The commands without the buffer size questions that fence each
    // chunk's answer, and the last of them.
    std::vector<std::string> Exchanges() const;
    std::string LastExchange() const;

    FakeHost fake;
    Clock clock;
    xfer_peer::DiscPeer peer;
    PeerLine port{peer, clock};
    Pump pump{port, clock};
    std::unique_ptr<serial::SerialLink> link;
    Host host;
    transfer::DiscTransfer transfer{host};
};

// A BBC that takes its time: a 2 KiB buffer, answers on driven time, 50 ms
// for each disc call; its disc's last 40 of 640 sectors free, the rest filled
// from `seed`. No trace window is opened.
void SlowPeer(Rig& rig, std::uint32_t seed);

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

}  // namespace xfer_test
