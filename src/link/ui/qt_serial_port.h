// The link's port, the clock and the event pump, made with Qt: QSerialPort
// behind serial::SerialPort, a monotonic clock and a pump that really waits.
#pragma once

#include <QObject>

#include "link/link_port.h"

class QSerialPort;

namespace serial::ui {

// The host's serial ports sorted by system location, then the extra ports
// named in SECTROVE_SERIAL_PORTS (device paths separated by ':'), such as a
// pseudo-terminal bridged to an emulator.
std::vector<PortInfo> HostPorts();

// QSerialPort as the link's port. A port that refuses the modem lines (a
// pseudo-terminal, some USB adapters) is still open: only the open's own
// result counts. An adapter that goes away under the link reports the port
// lost.
class QtSerialPort final : public QObject, public SerialPort {
    Q_OBJECT

public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

    void SetPort(const std::string& location) override;
    std::string Port() const override;
    bool Open() override;
    void Close() override;
    bool IsOpen() const override;
    void SetBaudRate(int baud) override;
    int BaudRate() const override;
    void SetFraming8N1() override;
    void Write(std::string_view bytes) override;
    void Drain() override;
    std::string ReadAll() override;
    void Poll() override;

    QSerialPort* Serial1() const { return mPort; }
    // Bytes handed to Write() since the port object was made.
    std::int64_t BytesWritten() const { return mWritten; }

private:
    QSerialPort* mPort;
    bool mOpening = false;
    std::int64_t mWritten = 0;
    std::string mLocation;
};

class QtClock final : public Clock {
public:
    std::int64_t NowMs() override;
    std::int64_t NowUs() override;
};

class QtPump final : public Pump {
public:
    void ProcessEventsOnce() override;
    void ProcessEventsFor(int ms) override;
    // Handles the pending events, sleeps to the deadline (an absolute wake-up
    // on the monotonic clock, with the thread's timer slack at its least),
    // and handles the events that came meanwhile.
    void ProcessEventsUntil(Clock& clock, std::int64_t deadlineUs) override;
};

}  // namespace serial::ui
