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
#include <string>
#include <thread>

#include "link/bbc_peer.h"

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
};
