// The real event loop with the simulated BBC at the far end of a
// pseudo-terminal, serviced at driven time: each pump moves the clock on,
// lets the peer take what the program wrote and put its due bytes on the
// line, processes the window system's events, then runs the test's own (what
// the user does meanwhile, the disc going in or out).
#pragma once

#include <QCoreApplication>

#include <functional>

#include "link/link_port.h"
#include "link/link_rig.h"
#include "link/pty_peer.h"
#include "link/ui/qt_serial_port.h"

class PtyPump final : public serial::Pump {
public:
    PtyPump(VirtualClock& clock, PtyPeer& pty, serial::ui::QtSerialPort& port) : mClock(clock), mPty(pty), mPort(port) {}
    void ProcessEventsOnce() override { Step(); }
    void ProcessEventsFor(int ms) override {
        // What the program wrote left at the time it wrote it, before the
        // wait: a command written then a pause of 60 ms reaches the BBC with
        // the pause after it, not before.
        if (mPty.received < mPort.BytesWritten()) mPty.Service(mClock.now, mPort.BytesWritten());
        mClock.now += ms;
        Step();
    }
    std::function<void()> onEvents;

private:
    void Step() {
        mPty.Service(mClock.now, mPort.BytesWritten());
        QCoreApplication::processEvents();
        if (onEvents) onEvents();
    }
    VirtualClock& mClock;
    PtyPeer& mPty;
    serial::ui::QtSerialPort& mPort;
};
