// The simulated BBC disc at the master end of a pseudo-terminal pair, so that
// the transfers talk to it through the program's real port code (QSerialPort)
// and the kernel.
//
// Stepped: the test's pump calls Service() with its virtual time; it takes
// what the program wrote (waiting in real time only for bytes known to be on
// their way) and puts the peer's due bytes on the line, returning once the
// program can read them. Real time: Start() runs the peer on its own thread
// on the wall clock until Stop() (the speed runs).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "transfer/disc_peer.h"

class PtyDiscPeer {
public:
    explicit PtyDiscPeer(xfer_peer::DiscPeer& peer);
    ~PtyDiscPeer();
    PtyDiscPeer(const PtyDiscPeer&) = delete;
    PtyDiscPeer& operator=(const PtyDiscPeer&) = delete;

    const std::string& SlavePath() const { return mSlavePath; }
    void Service(std::int64_t nowMs, std::int64_t programWritten);
    void Start();
    void Stop();
    double RealNowMs() const;

    std::int64_t received = 0;

private:
    void ReadProgram(double nowMs);
    void WriteDue(double nowMs, bool waitVisible);

    xfer_peer::DiscPeer& mPeer;
    int mMaster = -1;
    int mSlave = -1;
    std::string mSlavePath;
    std::thread mThread;
    std::atomic<bool> mRun{false};
    double mStart = 0;
    std::int64_t mLastService = 0;  // the stepped clock at the last Service()
};
