// A link wired to the simulated BBC in virtual time: the port hands every
// byte written to the peer and delivers the peer's bytes as they fall due on
// a clock that the pump moves forward, so the link's long waits take no real
// time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/bbc_peer.h"
#include "link/link_port.h"
#include "link/link_trace.h"
#include "link/serial_link.h"
#include "support/fake_host.h"

class VirtualClock final : public serial::Clock {
public:
    std::int64_t NowMs() override { return now; }
    std::int64_t now = 0;
};

// The port of the link, with the peer at its far end. ops records every call.
class PeerPort final : public serial::SerialPort {
public:
    PeerPort(peer::BbcPeer& bbc, VirtualClock& clock) : mBbc(bbc), mClock(clock) {}

    struct WriteRecord {
        std::int64_t timeMs;
        int baud;
        std::string bytes;
    };

    void SetPort(const std::string& location) override;
    std::string Port() const override { return location; }
    bool Open() override;
    void Close() override;
    bool IsOpen() const override { return open; }
    void SetBaudRate(int b) override;
    int BaudRate() const override { return baud; }
    void SetFraming8N1() override { ops.push_back("8N1"); }
    void Write(std::string_view bytes) override;
    void Drain() override { ops.push_back("drain"); }
    std::string ReadAll() override;
    void Poll() override { Deliver(); }

    // Hands the peer's bytes that are due now to the link.
    void Deliver();
    // The adapter went away under the link.
    void Lose() { PortLost(); }
    // Every byte written, in order.
    std::string Written() const;

    std::string location;
    bool open = false;
    // Bytes the BBC sends slower than the port reads arrive as the frames the
    // port finds in them: at worst a zero byte in every frame time of its own
    // (baud / the BBC's speed of them for each byte), as a fast UART reads the
    // long low bits of a slow line.
    bool garbleSlowBytes = false;
    bool openable = true;
    int baud = 19200;
    int loseEscapes = 0;  // this many of the next ESC bytes written are lost on the line
    std::vector<std::string> ops;
    std::vector<WriteRecord> writes;

private:
    peer::BbcPeer& mBbc;
    VirtualClock& mClock;
    std::string mPending;
};

class VirtualPump final : public serial::Pump {
public:
    VirtualPump(PeerPort& port, VirtualClock& clock) : mPort(port), mClock(clock) {}
    void ProcessEventsOnce() override;
    void ProcessEventsFor(int ms) override;
    // Runs at every pump, after the port's delivery (a user's click, say).
    std::function<void()> onEvents;
    std::int64_t pumped = 0;  // milliseconds of events processed

private:
    PeerPort& mPort;
    VirtualClock& mClock;
};

// The trace window's text area, in memory.
class FakeTraceWindow final : public serial::TraceWindow {
public:
    std::int64_t TextLength() const override { return static_cast<std::int64_t>(text.size()); }
    void RemoveFront(std::int64_t count) override { text.erase(0, static_cast<std::size_t>(count)); ++cuts; }
    void Append(const std::string& line) override {
        text += line;
        lines.push_back(line);
    }
    std::string text;
    std::vector<std::string> lines;
    int cuts = 0;
};

struct LinkRig {
    LinkRig();
    ~LinkRig();
    // Opens the trace window (a fixed stamp "D T").
    void OpenTrace();
    // The port open at full speed with the peer listening there, as after a connect.
    void Connected(int speed = 19200);
    // The trace lines without their stamps.
    std::vector<std::string> TraceTexts() const;

    FakeHost host;
    VirtualClock clock;
    peer::BbcPeer bbc;
    PeerPort port{bbc, clock};
    VirtualPump pump{port, clock};
    serial::SerialLink serial{port, clock, pump};
    FakeTraceWindow trace;
};
