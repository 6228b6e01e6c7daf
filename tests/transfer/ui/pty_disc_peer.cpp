/*
 * Carries bytes between a pseudo-terminal's master end and the simulated disc, while the program
 * opens the slave end as its serial port. ReadProgram feeds what the program wrote to the peer,
 * and WriteDue sends back the answers due by a given time. Either Service drives both from the
 * caller's clock, or the thread begun by Start does so on real time; the two share the same state
 * without a lock, so use one at a time.
 */
#include "transfer/ui/pty_disc_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {
double SteadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

PtyDiscPeer::PtyDiscPeer(xfer_peer::DiscPeer& peer) : mPeer(peer) {
    char name[256] = {};
    if (::openpty(&mMaster, &mSlave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    mSlavePath = name;
    termios t{};
    ::tcgetattr(mSlave, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B19200);
    ::tcsetattr(mSlave, TCSANOW, &t);
    ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
}

PtyDiscPeer::~PtyDiscPeer() {
    // The thread polls mMaster, so it must have ended before the descriptors are closed.
    Stop();
    ::close(mMaster);
    ::close(mSlave);
}

void PtyDiscPeer::ReadProgram(double nowMs) {
    unsigned char buf[4096];
    for (;;) {
        const ssize_t n = ::read(mMaster, buf, sizeof buf);
        // The master is non-blocking, so an empty line gives -1 here and ends the loop.
        if (n <= 0) return;
        for (ssize_t i = 0; i < n; ++i) mPeer.Receive(buf[i], nowMs);
        received += n;
    }
}

void PtyDiscPeer::WriteDue(double nowMs, bool waitVisible) {
    std::string out;
    std::uint8_t b = 0;
    while (out.size() < 2048 && mPeer.Pull(nowMs, b)) out.push_back(static_cast<char>(b));
    if (out.empty()) return;
    // Bytes the program has not read yet are still queued at the slave. With 10 waiting and 100 to
    // send, the wait below ends at 110, not at 100.
    int before = 0;
    ::ioctl(mSlave, FIONREAD, &before);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(mMaster, out.data() + done, out.size() - done);
        // The kernel may take only part of the data, so the rest is offered again after a short
        // pause.
        if (n > 0) done += static_cast<std::size_t>(n);
        else ::usleep(200);
    }
    if (!waitVisible) return;
    for (int i = 0; i < 5000; ++i) {
        int now = 0;
        ::ioctl(mSlave, FIONREAD, &now);
        if (now >= before + static_cast<int>(out.size())) return;
        ::usleep(100);
    }
}

void PtyDiscPeer::Service(std::int64_t nowMs, std::int64_t programWritten) {
    // The clock moves only between services: what the program wrote since
    // the last one it wrote at that one's time (a command and the fence sent
    // 60 ms after it keep their 60 ms for the BBC's quiet).
    const double writtenAt = static_cast<double>(mLastService);
    // programWritten is a running total, like received. Each poll waits up to 1 ms, so missing
    // bytes hold this up for about 5 s at most.
    for (int i = 0; i < 5000 && received < programWritten; ++i) {
        ReadProgram(writtenAt);
        if (received >= programWritten) break;
        pollfd p{mMaster, POLLIN, 0};
        ::poll(&p, 1, 1);
    }
    ReadProgram(writtenAt);
    mLastService = nowMs;
    WriteDue(static_cast<double>(nowMs), true);
}

double PtyDiscPeer::RealNowMs() const { return SteadyMs() - mStart; }

void PtyDiscPeer::Start() {
    mStart = SteadyMs();
    // Set before the thread starts, or its loop could end at once.
    mRun = true;
    mThread = std::thread([this] {
        while (mRun) {
            pollfd p{mMaster, POLLIN, 0};
            ::poll(&p, 1, 1);
            const double now = RealNowMs();
            ReadProgram(now);
            WriteDue(now, false);
        }
    });
}

void PtyDiscPeer::Stop() {
    mRun = false;
    // The destructor also comes here when Start was never called or Stop has already run; there is
    // then nothing to join.
    if (mThread.joinable()) mThread.join();
}
