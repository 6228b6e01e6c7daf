// A simulated BBC Micro running the transfer program, for the link tests.
//
// It speaks the link protocol byte for byte from its own reading of it: its
// block coder, decoder and CRC are written here and share nothing with the
// program's code. It is transport-free: the test hands it every byte the
// program writes (with the time and the speed it was written at) and pulls
// the bytes it sends, each due at a time paced at its line speed (ten bits a
// byte). A byte written at a speed other than the peer's arrives garbled.
//
// Faults can be armed for the next answers: noise before a reply, a dropped
// block byte, a wrong CRC, a bad escape, ESC 2, silence, a flood that never
// stops, a wrong block length.
//
// As the transfer program does: only a whole command read at its command
// loop is obeyed. A write block that does not decode (an escape code other
// than 0, 1 and 3, an end code before all its sectors, more bytes than it
// should hold, or 3 s without a byte inside it) is read to 500 ms of silence
// and answered with the CRC of all that came, as a damaged block is (a
// stalled one at once); a * command text longer than 200 characters
// is read to its CR and refused whole (the error marker, then "Line too
// long"). A framing error (a byte at another speed) sets it listening at
// 1200 for a speed command; when none has begun within a second it listens
// at the agreed speed again. With the disc out, reads and checks wait for
// it, holding what comes meanwhile, and answer once it is back. A * command
// naming an empty drive hangs; ESC from the PC is then the Escape key: the
// command ends with the error marker and, after its echo, "Escape". ESC at
// the command loop takes the byte after it within 0.5 s with it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace peer {

// The check value as the BBC side computes it: bit by bit.
std::uint16_t Crc(const std::vector<std::uint8_t>& bytes);
// The BBC side's coder: runs of 4 to 255 as ESC 0 n b, ESC as ESC 1, ESC 3 at the end.
std::vector<std::uint8_t> Code(const std::vector<std::uint8_t>& data);

struct Faults {
    bool silent = false;            // answer nothing at all
    int noiseBytes = 0;             // random bytes sent before the next answer
    int dropBlockByte = -1;         // this byte of the next coded block is not sent
    bool wrongCrc = false;          // the next CRC reply is off by one
    bool badEscape = false;         // ESC 5 in the middle of the next block
    bool readError = false;         // ESC 2 in the middle of the next block (then more bytes)
    bool writeError = false;        // ESC 2 as the reply to the next write or check
    int extraBytes = 0;             // the next block decodes to this many bytes more
    bool flood = false;             // from the next answer on, send without end
    std::int64_t floodGapMs = 0;    // with flood: one byte this long after the last, not at the line's pace
    std::int64_t replyDelayMs = 0;  // the next answer starts this much later
    std::int64_t gapAtByte = -1;    // in the next star output, a pause before this byte
    std::int64_t gapMs = 0;
};

struct Received {
    std::int64_t timeMs;  // when it was written
    int baud;             // the speed it was written at
    std::uint8_t byte;
};

class BbcPeer {
public:
    BbcPeer();

    // A byte the program wrote at time t (ms) at the given speed.
    void Receive(std::uint8_t byte, std::int64_t timeMs, int baud);
    // The disc goes back in at nowMs: the command waiting for it is answered,
    // then those that came meanwhile, in turn.
    void InsertDisc(std::int64_t nowMs);
    // The next byte the peer sends that is due by now; false when none is.
    bool Pull(std::int64_t nowMs, std::uint8_t& byte);
    // Nothing more is due to be sent.
    bool Idle() const { return mOut.empty(); }
    // Reading a write block (its bytes are data, not commands).
    bool InBlock() const { return mInBlock; }
    // Between commands: the next byte starts one.
    bool AtCommandLoop() const { return !mInBlock && !mDiscarding && !mTooLong && !mInStar && mLine.empty(); }
    // Time (ms) at which the next byte is due, or -1.
    double NextDue() const { return mOut.empty() ? -1 : mOut.front().due; }
    // Bytes queued to be sent at once, as if left over from earlier traffic.
    void Stale(const std::string& bytes, std::int64_t nowMs);

    // --- the BBC's state ---
    std::vector<std::uint8_t> disc;   // 256-byte sectors of drive 0
    int bufferSize = 4096;            // "B" answer
    int speed = 1200;                 // the peer's line speed
    std::string freeText = "0009F9\r000007\r";  // output of "*FREE"
    std::map<std::string, std::string> starOutput;  // output of other * commands, by text; else "Output of ..."
    std::string readyForm = "\n\r";   // what follows the ready marker
    bool instant = false;             // send without line pacing (floods)
    bool discIn = true;               // reads and checks wait while the disc is out
    std::string emptyDrives;          // drives with no disc: a * command naming one (":1") hangs until ESC
    int agreedSpeed = 19200;          // the speed of the last speed command
    Faults faults;

    // --- what happened ---
    std::vector<Received> received;      // every byte, as written
    std::vector<std::string> commands;   // each command as parsed ("A0/0/2", "S19200", "*FREE", "ESC2", "Q",
                                         // "REFUSED" for a * line too long, "DAMAGED" for a write block refused,
                                         // "ESCAPE" for ESC during a * command)
    std::vector<int> speedsAnswered;     // the speed of each ready marker sent after a speed command
    int garbled = 0;                     // bytes written at the wrong speed
    std::uint16_t lastWriteCrc = 0;      // CRC of the last coded block received

private:
    struct Out {
        double due;
        std::uint8_t byte;
    };
    void Send(const std::string& bytes, std::int64_t nowMs);
    void SendBytes(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs);
    void Command(std::int64_t nowMs);
    void BlockByte(std::uint8_t byte, std::int64_t nowMs);
    void Refuse(std::int64_t atMs);
    void Catch(std::int64_t nowMs);
    std::vector<std::uint8_t> Sectors(std::int64_t first, std::int64_t count) const;
    void Answer(const std::string& text, std::int64_t nowMs);

    std::deque<Out> mOut;
    double mLineFree = 0;   // when the line is free for the next byte
    std::string mLine;      // the command being received
    int mFieldsWanted = 0;  // CR-ended fields the current command still needs
    // a coded block being received after a write command
    bool mInBlock = false;
    std::vector<std::uint8_t> mBlockRaw;
    std::int64_t mBlockFirst = 0, mBlockCount = 0;
    bool mEsc = false;
    int mOperands = 0;
    std::uint32_t mNoiseSeed = 12345;
    std::int64_t mLastIn = 0;         // when the last byte came
    bool mDiscarding = false;         // reading a refused block to silence
    bool mAnswerOwedAfterSilence = false;
    std::int64_t mDecodedInBlock = 0;
    bool mTooLong = false;            // a * line past its limit, read to its CR
    bool mFellBack = false;           // listening at 1200 after a framing error
    std::int64_t mFellBackAt = 0;
    bool mWaitingForDisc = false;
    std::string mWaitingLine;
    std::vector<std::uint8_t> mHeld;
    bool mInStar = false;             // hung in a * command
    std::string mErrorText = "Bad command\n\r";  // sent after the next echo of the error marker
};

}  // namespace peer
