// The simulated BBC at the master end of a pseudo-terminal pair, so that the
// program's real port code (QSerialPort) talks to it through the kernel.
//
// Stepped: the test's pump calls Service() with its virtual time; it takes
// what the program wrote (waiting, in real time, only for bytes known to be
// on their way) and puts the peer's due bytes on the line, returning once they
// can be read at the program's end. Real time: Start() runs the peer on its
// own thread on the wall clock until Stop(). A pseudo-terminal carries no
// line timing, so a thread that reads late cannot tell whether bytes left
// before or after the program changed its speed: in real time the peer takes
// every byte at its own speed, and only the stepped peer judges speeds.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "link/bbc_peer.h"

// The line itself, for tests that damage it (stepped peer only): every byte
// one way or the other passes through it and may arrive changed, twice, not
// at all, later, or (towards the BBC) garbled with a framing error; bytes of
// its own may be added.
struct LineArrival {
    std::int64_t atMs;
    std::uint8_t byte;
    bool garbled = false;  // towards the BBC: heard with a framing error
};
class LineTap {
public:
    virtual ~LineTap() = default;
    // A byte the program wrote, at nowMs; what the BBC hears of it goes to out.
    virtual void ToBbc(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) = 0;
    // A byte the BBC sent, at nowMs; what the program reads of it goes to out.
    virtual void ToProgram(std::uint8_t byte, std::int64_t nowMs, std::vector<LineArrival>& out) = 0;
};

class PtyPeer {
public:
    explicit PtyPeer(peer::BbcPeer& bbc);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // The device the program opens.
    const std::string& SlavePath() const { return mSlavePath; }
    // The speed the program's end is set to now.
    int SlaveBaud() const;

    // One step at virtual time now; programWritten is the count of bytes the
    // program has written so far.
    void Service(std::int64_t nowMs, std::int64_t programWritten);

    // Runs the peer on its own thread in real time.
    void Start();
    void Stop();
    // Milliseconds since Start() on the steady clock.
    std::int64_t RealNowMs() const;

    std::int64_t received = 0;  // bytes taken from the program
    LineTap* tap = nullptr;     // the line between them (stepped only); none: a perfect line

private:
    void ReadProgram(std::int64_t nowMs);
    void WriteDue(std::int64_t nowMs, bool waitVisible);

    peer::BbcPeer& mBbc;
    int mMaster = -1;
    int mSlave = -1;  // kept open: holds the pair and reads its settings
    std::string mSlavePath;
    std::thread mThread;
    std::atomic<bool> mRun{false};
    bool mRealTime = false;
    std::int64_t mStart = 0;
    std::deque<LineArrival> mToBbc, mToProgram;  // on the tapped line, in order
};
