#include "link/pty_peer.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int BaudOf(speed_t s) {
    switch (s) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    default: return 0;
    }
}

}  // namespace

PtyPeer::PtyPeer(peer::BbcPeer& bbc) : mBbc(bbc) {
    char name[256] = {};
    if (::openpty(&mMaster, &mSlave, name, nullptr, nullptr) != 0) throw std::runtime_error("openpty failed");
    mSlavePath = name;
    // Raw from the start: no echo of what the peer sends, no line editing.
    termios t{};
    ::tcgetattr(mSlave, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B1200);
    ::tcsetattr(mSlave, TCSANOW, &t);
    ::fcntl(mMaster, F_SETFL, ::fcntl(mMaster, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
    Stop();
    ::close(mMaster);
    ::close(mSlave);
}

int PtyPeer::SlaveBaud() const {
    termios t{};
    ::tcgetattr(mSlave, &t);
    return BaudOf(::cfgetospeed(&t));
}

void PtyPeer::ReadProgram(std::int64_t nowMs) {
    unsigned char buf[4096];
    for (;;) {
        const ssize_t n = ::read(mMaster, buf, sizeof buf);
        if (n <= 0) return;
        const int baud = mRealTime ? mBbc.speed : SlaveBaud();
        received += n;
        if (tap && !mRealTime) {
            std::vector<LineArrival> out;
            for (ssize_t i = 0; i < n; ++i) tap->ToBbc(buf[i], nowMs, out);
            // A line keeps its order: nothing overtakes a byte held before it.
            for (LineArrival a : out) {
                if (!mToBbc.empty()) a.atMs = std::max(a.atMs, mToBbc.back().atMs);
                mToBbc.push_back(a);
            }
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) mBbc.Receive(buf[i], nowMs, baud);
    }
}

void PtyPeer::WriteDue(std::int64_t nowMs, bool waitVisible) {
    std::string out;
    std::uint8_t b = 0;
    if (tap && !mRealTime) {
        // Bytes held on the line towards the BBC arrive first, at the speed
        // the program's end is set to (or garbled).
        const int baud = SlaveBaud();
        while (!mToBbc.empty() && mToBbc.front().atMs <= nowMs) {
            const LineArrival a = mToBbc.front();
            mToBbc.pop_front();
            mBbc.Receive(a.byte, a.atMs, a.garbled ? 0 : baud);  // 0: a framing error, whatever the speed
        }
        std::vector<LineArrival> sent;
        while (mBbc.Pull(nowMs, b)) tap->ToProgram(b, nowMs, sent);
        for (LineArrival a : sent) {
            if (!mToProgram.empty()) a.atMs = std::max(a.atMs, mToProgram.back().atMs);
            mToProgram.push_back(a);
        }
        while (out.size() < 4096 && !mToProgram.empty() && mToProgram.front().atMs <= nowMs) {
            out.push_back(static_cast<char>(mToProgram.front().byte));
            mToProgram.pop_front();
        }
    } else {
        while (out.size() < 4096 && mBbc.Pull(nowMs, b)) out.push_back(static_cast<char>(b));
    }
    if (out.empty()) return;
    int before = 0;
    ::ioctl(mSlave, FIONREAD, &before);
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(mMaster, out.data() + done, out.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else ::usleep(200);
    }
    if (!waitVisible) return;
    // The kernel hands the bytes on a moment later; the program must be able
    // to read them before virtual time moves on.
    for (int i = 0; i < 5000; ++i) {
        int now = 0;
        ::ioctl(mSlave, FIONREAD, &now);
        if (now >= before + static_cast<int>(out.size())) return;
        ::usleep(100);
    }
}

void PtyPeer::Service(std::int64_t nowMs, std::int64_t programWritten) {
    // Bytes the program has written are on their way: wait for them.
    for (int i = 0; i < 5000 && received < programWritten; ++i) {
        ReadProgram(nowMs);
        if (received >= programWritten) break;
        pollfd p{mMaster, POLLIN, 0};
        ::poll(&p, 1, 1);
    }
    ReadProgram(nowMs);
    WriteDue(nowMs, true);
}

std::int64_t PtyPeer::RealNowMs() const { return SteadyMs() - mStart; }

void PtyPeer::Start() {
    mStart = SteadyMs();
    mRealTime = true;
    mRun = true;
    mThread = std::thread([this] {
        while (mRun) {
            pollfd p{mMaster, POLLIN, 0};
            ::poll(&p, 1, 1);
            const std::int64_t now = RealNowMs();
            ReadProgram(now);
            WriteDue(now, false);
        }
    });
}

void PtyPeer::Stop() {
    mRun = false;
    if (mThread.joinable()) mThread.join();
}
