/*
 * Joins the link to the simulated BBC on a clock that moves only when told to. Write hands bytes
 * to the peer at once, at the present time; replies wait until a pump or a poll calls Deliver,
 * which gathers those that are due and signals the link, and ReadAll then empties the store.
 * LinkRig makes its link the global one and undoes that at the end, so only one rig can be in use
 * at a time.
 */
#include "link/link_rig.h"

#include <algorithm>

#include "disc/module1.h"

void PeerPort::SetPort(const std::string& loc) {
    if (open) Close();
    location = loc;
    ops.push_back("port " + loc);
}

bool PeerPort::Open() {
    ops.push_back("open");
    open = openable;
    return open;
}

void PeerPort::Close() {
    ops.push_back("close");
    open = false;
}

void PeerPort::SetBaudRate(int b) {
    baud = b;
    ops.push_back("baud " + std::to_string(b));
}

void PeerPort::Write(std::string_view bytes) {
    if (!open) return;
    ops.push_back("write " + std::to_string(bytes.size()));
    writes.push_back({mClock.now, baud, std::string(bytes)});
    for (char c : bytes) {
        // A lost Escape still counts as written; only the peer does not get it.
        if (c == 27 && loseEscapes > 0) {
            --loseEscapes;
            continue;
        }
        mBbc.Receive(static_cast<std::uint8_t>(c), mClock.now, baud);
    }
}

std::string PeerPort::ReadAll() {
    std::string out;
    out.swap(mPending);
    return out;
}

void PeerPort::Deliver() {
    std::uint8_t b = 0;
    bool any = false;
    while (mBbc.Pull(mClock.now, b)) {
        // The byte has already been pulled, so it is lost and does not turn up when the port opens
        // later.
        if (!open) continue;  // a closed port hears nothing
        if (garbleSlowBytes && baud > mBbc.agreedSpeed) {
            // A port at 19200 hearing a BBC at 1200 gets 16 zero bytes for one byte sent.
            mPending.append(static_cast<std::size_t>(baud / std::max(mBbc.agreedSpeed, 1)), '\0');
        } else {
            mPending.push_back(static_cast<char>(b));
        }
        any = true;
    }
    if (any) DataAvailable();
}

std::string PeerPort::Written() const {
    std::string all;
    for (const WriteRecord& w : writes) all += w.bytes;
    return all;
}

void VirtualPump::ProcessEventsOnce() {
    mPort.Deliver();
    if (onEvents) onEvents();
}

void VirtualPump::ProcessEventsFor(int ms) {
    mClock.now += ms;
    pumped += ms;
    mPort.Deliver();
    if (onEvents) onEvents();
}

LinkRig::LinkRig() {
    serial::Install(&serial);
    port.SetPort("/dev/ttyS9");
    port.SetBaudRate(19200);
    port.ops.clear();
    serial::SetTraceStamp([] { return std::string("D T"); });
}

LinkRig::~LinkRig() {
    Module1::frmTr = nullptr;
    Module1::gTraceFile.Close();
    serial::SetTraceStamp(nullptr);
    serial::Install(nullptr);
}

void LinkRig::OpenTrace() {
    Module1::gTraceWindow = true;
    Module1::frmTr = &trace;
}

void LinkRig::Connected(int speed) {
    port.open = true;
    port.baud = speed;
    bbc.speed = speed;
    bbc.agreedSpeed = speed;
    Module1::gSerialPortOpen = true;
}

std::vector<std::string> LinkRig::TraceTexts() const {
    std::vector<std::string> texts;
    // Cuts the three characters of the stamp "D T" and the one after them.
    for (const std::string& line : trace.lines) texts.push_back(line.substr(4));
    return texts;
}
