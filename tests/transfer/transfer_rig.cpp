/*
 * Connects a transfer under test to a simulated disc with no real port and no real waiting. Bytes
 * the link writes go straight into the peer, stamped with the virtual clock. The pump advances
 * that clock, collects the answers that have fallen due and signals the link to read them. The rig
 * installs its link globally for its own lifetime, and the helpers at the end filter the peer's
 * command log and handle image files.
 */
#include "transfer/transfer_rig.h"

#include <fstream>
#include <iterator>

#include "disc/module1.h"

namespace xfer_test {

void PeerLine::Write(std::string_view bytes) {
    if (!open) return;
    // The record keeps the bytes as sent; a flip changes only the copy the peer receives.
    written += bytes;
    std::string line(bytes);
    // A matching write too short to hold byte flipByte leaves the flip armed. With flipByte 2 and
    // flipBit 0, "A0/0/32" arrives as "A0.0/32".
    if (!flipIn.empty() && line.starts_with(flipIn) && flipByte < line.size()) {
        line[flipByte] = static_cast<char>(line[flipByte] ^ (1 << flipBit));
        flipIn.clear();
    }
    for (char c : line) mPeer.Receive(static_cast<std::uint8_t>(c), static_cast<double>(mClock.now));
    if (onWrite) onWrite();
}

std::string PeerLine::ReadAll() {
    std::string out;
    out.swap(mPending);
    return out;
}

void PeerLine::Deliver() {
    std::uint8_t b = 0;
    bool any = false;
    while (mPeer.Pull(static_cast<double>(mClock.now), b)) {
        // Bytes due while the port is closed are still pulled and dropped, so they cannot turn up
        // after a reopen.
        if (!open) continue;
        mPending.push_back(static_cast<char>(b));
        any = true;
    }
    // Signalled once per batch, after every due byte is in mPending.
    if (any) DataAvailable();
}

void Pump::ProcessEventsOnce() {
    mPort.Deliver();
    if (onEvents) onEvents();
}

void Pump::ProcessEventsFor(int ms) {
    mClock.now += ms;
    mPort.Deliver();
    if (onEvents) onEvents();
}

void Window::Open() {
    Module1::TXAbort = false;
    s.open = true;
    ++s.opens;
}

Rig::Rig(std::int64_t sectors) : peer(sectors) {
    link = std::make_unique<serial::SerialLink>(port, clock, pump);
    serial::Install(link.get());
    port.SetPort("/dev/ttyS9");
    port.open = true;
    Module1::gSerialPortOpen = true;
}

// Runs before the members are destroyed, so the global link is cleared while its object still
// exists.
Rig::~Rig() { serial::Install(nullptr); }

int Rig::Count(const std::string& prefix) const {
    int n = 0;
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    for (const std::string& c : peer.commands) n += c.rfind(prefix, 0) == 0;
    return n;
}

std::vector<std::string> Rig::Exchanges() const {
    std::vector<std::string> out;
    for (const std::string& c : peer.commands)
        if (c != "B") out.push_back(c);
    return out;
}

std::string Rig::LastExchange() const {
    const std::vector<std::string> all = Exchanges();
    return all.empty() ? std::string() : all.back();
}

void SlowPeer(Rig& rig, std::uint32_t seed) {
    rig.peer.bufferSize = 2048;
    rig.peer.instant = false;
    rig.peer.readMs = 50;
    rig.peer.Format({{600, 40}}, seed);
    Module1::gTraceWindow = false;
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace xfer_test
