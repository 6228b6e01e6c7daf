// What the link needs of the desktop: the serial port, a clock and an event
// pump. The windows supply Qt implementations (link/ui); tests supply a
// pseudo-terminal or a scripted port and a virtual clock, so that the link's
// long waits (10 s, 30 s, 2 s) pass without sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace serial {

// The link's one serial port. Bytes are raw (0 to 255), never converted.
class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Puts the host port at that system location ("/dev/ttyUSB0") on the object;
    // an open port is closed first.
    virtual void SetPort(const std::string& location) = 0;
    // The system location put on the object; empty when none.
    virtual std::string Port() const = 0;

    // Opens the port for reading and writing and raises RTS and DTR. Only the
    // open decides the result: a port that refuses the modem lines (a
    // pseudo-terminal, some adapters) is still open.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // The speed applies at once to an open port and is kept for a closed one.
    virtual void SetBaudRate(int baud) = 0;
    virtual int BaudRate() const = 0;
    // 8 data bits, no parity, 1 stop bit, no flow control.
    virtual void SetFraming8N1() = 0;

    // Queues bytes for sending; nothing happens on a closed port.
    virtual void Write(std::string_view bytes) = 0;
    // Returns once every byte written has left the port (before a speed change
    // or a close, so that the last bytes are not sent at the new speed).
    virtual void Drain() = 0;
    // The bytes received and not yet read.
    virtual std::string ReadAll() = 0;
    // Looks for bytes that have arrived and reports them through the
    // data-available handler.
    virtual void Poll() = 0;

    // Called for every arrival of bytes; the link reads them with ReadAll().
    void SetDataAvailable(std::function<void()> handler) { mDataAvailable = std::move(handler); }
    // Called when the port fails under the link (an adapter unplugged).
    void SetPortLost(std::function<void()> handler) { mPortLost = std::move(handler); }

protected:
    void DataAvailable() {
        if (mDataAvailable) mDataAvailable();
    }
    void PortLost() {
        if (mPortLost) mPortLost();
    }

private:
    std::function<void()> mDataAvailable;
    std::function<void()> mPortLost;
};

// A monotonic clock in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t NowMs() = 0;
    // The same clock in microseconds, for the short pauses of the link (1 ms
    // after each byte of a coded block). A clock that counts whole
    // milliseconds gives those.
    virtual std::int64_t NowUs() { return NowMs() * 1000; }
};

// The event loop, run from inside a link operation so that the windows stay
// alive and the port's data arrives.
class Pump {
public:
    virtual ~Pump() = default;
    // Handles the events pending now and returns.
    virtual void ProcessEventsOnce() = 0;
    // Handles events for up to ms milliseconds of the clock (a real wait, not
    // a return as soon as nothing is pending). May return early; callers loop.
    virtual void ProcessEventsFor(int ms) = 0;
    // Handles events until the clock reads deadlineUs or later, and returns
    // as soon after it as the host can wake: a pause measured against an
    // absolute deadline neither falls short nor stretches by a timer's
    // granularity. This one waits in whole milliseconds of ProcessEventsFor;
    // the desktop's pump wakes at the deadline itself.
    virtual void ProcessEventsUntil(Clock& clock, std::int64_t deadlineUs) {
        for (std::int64_t left = deadlineUs - clock.NowUs(); left > 0; left = deadlineUs - clock.NowUs())
            ProcessEventsFor(static_cast<int>((left + 999) / 1000));
    }
};

// One serial port of the host.
struct PortInfo {
    std::string name;       // what the port dialog shows
    std::string location;   // the device path the port opens
};

// The host's serial ports, in a stable order (by system location).
using PortLister = std::function<std::vector<PortInfo>()>;

}  // namespace serial
