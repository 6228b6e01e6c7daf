#include "link/ui/qt_serial_port.h"

#include <sys/prctl.h>
#include <termios.h>
#include <time.h>

#include <cerrno>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace serial::ui {

std::vector<PortInfo> HostPorts() {
    std::vector<PortInfo> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        ports.push_back({info.systemLocation().toStdString(), info.systemLocation().toStdString()});
    std::sort(ports.begin(), ports.end(), [](const PortInfo& a, const PortInfo& b) { return a.location < b.location; });
    const QByteArray extra = qgetenv("SECTROVE_SERIAL_PORTS");
    for (const QByteArray& path : extra.split(':'))
        if (!path.isEmpty()) ports.push_back({path.toStdString(), path.toStdString()});
    return ports;
}

QtSerialPort::QtSerialPort(QObject* parent) : QObject(parent), mPort(new QSerialPort(this)) {
    mPort->setObjectName(QStringLiteral("Serial1"));
    SetFraming8N1();
    connect(mPort, &QSerialPort::readyRead, this, [this] { DataAvailable(); });
    connect(mPort, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Unplugged (a USB adapter reports a resource error, a vanished far
        // end a read error on every read): the next command must reconnect.
        // Closed once the signal has returned, not inside QSerialPort's read.
        const bool lost = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
        if (lost && !mOpening)
            QMetaObject::invokeMethod(this, [this] { if (mPort->isOpen()) PortLost(); }, Qt::QueuedConnection);
    });
}

QtSerialPort::~QtSerialPort() = default;

void QtSerialPort::SetPort(const std::string& location) {
    if (mPort->isOpen()) mPort->close();
    mPort->setPortName(QString::fromStdString(location));
    mLocation = location;
}

std::string QtSerialPort::Port() const { return mLocation; }

bool QtSerialPort::Open() {
    if (mPort->isOpen()) return true;
    mOpening = true;
    const bool opened = mPort->open(QIODevice::ReadWrite);
    if (opened) {
        // Pseudo-terminals and some adapters refuse the modem lines; the port
        // works without them, so their failure is not the open's.
        mPort->setRequestToSend(true);
        mPort->setDataTerminalReady(true);
        mPort->clearError();
    }
    mOpening = false;
    return opened;
}

void QtSerialPort::Close() {
    if (mPort->isOpen()) mPort->close();
}

bool QtSerialPort::IsOpen() const { return mPort->isOpen(); }

void QtSerialPort::SetBaudRate(int baud) { mPort->setBaudRate(baud); }

int QtSerialPort::BaudRate() const { return mPort->baudRate(); }

void QtSerialPort::SetFraming8N1() {
    mPort->setDataBits(QSerialPort::Data8);
    mPort->setParity(QSerialPort::NoParity);
    mPort->setStopBits(QSerialPort::OneStop);
    mPort->setFlowControl(QSerialPort::NoFlowControl);
}

void QtSerialPort::Write(std::string_view bytes) {
    if (!mPort->isOpen()) return;
    mPort->write(bytes.data(), static_cast<qint64>(bytes.size()));
    mWritten += static_cast<std::int64_t>(bytes.size());
    // Out now rather than at the next turn of the event loop, so that the
    // pauses between paced bytes are the line's.
    mPort->flush();
}

void QtSerialPort::Drain() {
    if (!mPort->isOpen()) return;
    for (int i = 0; i < 50 && mPort->bytesToWrite() > 0; ++i) mPort->waitForBytesWritten(100);
    // The driver's own buffer too: the last bytes must leave before a speed change.
    ::tcdrain(static_cast<int>(mPort->handle()));
}

std::string QtSerialPort::ReadAll() {
    const QByteArray bytes = mPort->readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void QtSerialPort::Poll() {
    if (mPort->isOpen()) mPort->waitForReadyRead(0);
}

std::int64_t QtClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t QtClock::NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void QtPump::ProcessEventsOnce() { QCoreApplication::processEvents(); }

void QtPump::ProcessEventsUntil(Clock& clock, std::int64_t deadlineUs) {
    // Waking on time: the default slack lets the kernel wake a sleeper up to
    // 50 us late, which a thousand pauses a second turn into 5 percent.
    static const bool slackSet = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)slackSet;
    QCoreApplication::processEvents();
    for (;;) {
        const std::int64_t left = deadlineUs - clock.NowUs();
        if (left <= 0) return;
        if (left > 2000) {
            // A long pause: events for all but its last millisecond or so.
            ProcessEventsFor(static_cast<int>(left / 1000) - 1);
            continue;
        }
        // The deadline is on the given clock; the sleep ends at the same
        // distance on the monotonic clock, as an absolute time.
        timespec wake{};
        clock_gettime(CLOCK_MONOTONIC, &wake);
        const std::int64_t ns = wake.tv_nsec + left * 1000;
        wake.tv_sec += static_cast<time_t>(ns / 1000000000);
        wake.tv_nsec = static_cast<long>(ns % 1000000000);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
        QCoreApplication::processEvents();
    }
}

void QtPump::ProcessEventsFor(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents();
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // Longer pauses (the 10 ms between paced command bytes) sleep through all
    // but their last millisecond and then keep handling events until the time
    // is up: waking from a timer can be late by a millisecond or more on a
    // busy machine, and the pacing must not stretch much beyond its minimum.
    const int sleep = ms >= 5 ? ms - 1 : ms;
    QEventLoop loop;
    QTimer::singleShot(sleep, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 end = qint64{ms} * 1000000;
    while (elapsed.nsecsElapsed() < end) QCoreApplication::processEvents();
}

}  // namespace serial::ui
