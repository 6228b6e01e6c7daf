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
// It runs the transfer program's command loop as the real program does, on
// the times the bytes arrive at (the line events table proves it against the
// real program on an emulated BBC, tests/link/line_events.table):
// - a command is its letter (B, S, A, a, c, *, Q), CR-ended digit fields (or
//   a * line) and then 30 ms of quiet; a byte inside the quiet, a field that
//   is not digits, more than eight digits, or a sector command (A, a, c:
//   drive, first, count, check) whose check is not (9 drive + 3 first +
//   7 count) MOD 65521 drops it and the line is read to 0.5 s of silence; a
//   field that does not come within 3 s drops it; every
//   other byte at the loop (blanks too) is passed over; ESC takes the byte
//   after it within 0.5 s with it;
// - the program is busy while it sends and while the disc works (each sector
//   call takes discCallMs, the one that waited for the disc discBackMs once
//   the disc is back): what comes meanwhile waits in its input buffer and is
//   read afterwards, back to back (so a command held there has no quiet
//   after it unless it is the last);
// - a write block that does not decode (an escape code other than 0, 1 and
//   3, an end code before all its sectors, more bytes than it should hold) is
//   read to 0.5 s of silence, a block with 3 s without a byte is cut there;
//   either is answered with the CRC of all that came;
// - a * line of more than 200 characters (after its leading blanks and *s)
//   or 240 in all is refused whole: the error marker, and once echoed "Line
//   too long"; control characters in it are dropped; *MOUNT takes any map
//   (ADFS does not check it there); a * command naming an empty drive hangs
//   until ESC, which is then the Escape key (the error "Escape"), or until a
//   disc goes in; *MOUNT of an empty drive gives up after 5 s ("Drive not
//   ready (no answer in 5 s)");
// - a framing error (a byte at another speed, which is lost) moves only its
//   receiver: the rest of that byte heard out (8 ms), it listens at 1200 and
//   passes over further errors until its loop has read a byte or 100 ms have
//   passed; a framing error at 1200 after that returns it to the agreed
//   speed, and so does its timer 0.5 s after the last error, whatever it is
//   doing; its answers go on at the agreed speed. During a * command a byte
//   heard at 1200 after an error (a Reconnect's speed command) is Escape;
// - Q ends the program: nothing is answered after it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace peer {

// The check value as the BBC side computes it: bit by bit.
std::uint16_t Crc(const std::vector<std::uint8_t>& bytes);
// The BBC side's coder: runs of 4 to 255 as ESC 0 n b, ESC as ESC 1, ESC 3 at the end.
std::vector<std::uint8_t> Code(const std::vector<std::uint8_t>& data);
// The bytes of a command named as `BbcPeer::commands` names it: "B" is "B"
// CR, "A0/224/32" is "A0" CR "224" CR "32" CR and its check "896" CR.
std::string CommandLine(const std::string& named);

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
    // A baud of 0 is a byte heard with a framing error whatever the speed.
    void Receive(std::uint8_t byte, std::int64_t timeMs, int baud);
    // The disc goes back in at nowMs: the command waiting for it is answered,
    // then those that came meanwhile, in turn.
    void InsertDisc(std::int64_t nowMs);
    // The next byte the peer sends that is due by now; false when none is.
    bool Pull(std::int64_t nowMs, std::uint8_t& byte);
    // Nothing more is due to be sent.
    bool Idle() const { return mOut.empty(); }
    // Reading a write block (its bytes are data, not commands).
    bool InBlock() const { return mState == State::Block; }
    // Between commands, nothing unread: the next byte starts one.
    bool AtCommandLoop() const { return mState == State::Loop && mIn.empty(); }
    // Still in a * command that waits for its drive: only an Escape ends it.
    bool InStarCommand() const { return mState == State::InStar; }
    // Time (ms) at which the next byte is due, or -1.
    double NextDue() const { return mOut.empty() ? -1 : mOut.front().due; }
    // When the BBC is done with what it is doing now: the last byte queued
    // has been sent and it reads its next command.
    std::int64_t BusyUntil() const {
        return std::max(mT, mOut.empty() ? std::int64_t{0} : static_cast<std::int64_t>(mOut.back().due));
    }
    // Where the program is, for a failure's message.
    std::string Describe() const;
    // Bytes queued to be sent at once, as if left over from earlier traffic.
    void Stale(const std::string& bytes, std::int64_t nowMs);

    // --- the BBC's state ---
    std::vector<std::uint8_t> disc;   // 256-byte sectors of drive 0
    int bufferSize = 4096;            // "B" answer (the program typed answers 8192)
    int speed = 1200;                 // the peer's line speed
    std::string freeText = "0009F9\r000007\r";  // output of "*FREE"
    std::map<std::string, std::string> starOutput;  // output of other * commands, by text; else "Output of ..."
    std::string readyForm = "\n\r";   // what follows the ready marker (the program sends "\r")
    bool instant = false;             // send without line pacing (floods)
    bool discIn = true;               // reads and checks wait while the disc is out
    std::string emptyDrives;          // drives with no disc: a * command naming one (":1"), or drive 0
                                      // while discIn is false, hangs until ESC or until the disc goes in
    bool mountWatchdog = true;        // *MOUNT of an empty drive gives up after 5 s (false: a program
                                      // without the watchdog, whose *MOUNT waits as other commands do)
    int agreedSpeed = 19200;          // the speed of the last speed command
    std::int64_t discCallMs = 100;    // a sector call with the disc in
    std::int64_t discBackMs = 850;    // the sector call that waited, once the disc is back
    Faults faults;
    // Called as each command is obeyed, with its name as `commands` gives it
    // ("w0/600/8" for the write of a block that decoded, before the disc
    // writes it): a test arms faults for that command's answer here.
    std::function<void(const std::string&)> onCommand;
    // A one-shot fault: the next command obeyed is not carried out and this
    // is its whole answer (empty: it answers nothing).
    std::optional<std::string> answerInstead;

    // --- what happened ---
    std::vector<Received> received;      // every byte, as written
    std::vector<std::string> commands;   // each command as parsed ("A0/0/2", "S19200", "*FREE", "ESC2", "Q",
                                         // "REFUSED" for a * line too long, "DAMAGED" for a write block refused,
                                         // "BADCHECK" for a sector command whose check disagrees,
                                         // "ESCAPE" for ESC during a * command, "DROPPED" for a
                                         // command not followed by quiet)
    std::vector<int> speedsAnswered;     // the speed of each ready marker sent after a speed command
    int garbled = 0;                     // bytes written at the wrong speed
    std::uint16_t lastWriteCrc = 0;      // CRC of the last coded block received

private:
    struct Out {
        double due;
        std::uint8_t byte;
    };
    struct In {
        std::int64_t t;
        std::uint8_t byte;
        bool fellBack = false;  // heard at 1200 after a framing error
    };
    enum class State { Loop, EscNext, Fields, Quiet, Silence, Star, Echo, InStar, Disc, Block, Discard, Drop, Quit };
    void Send(const std::string& bytes, std::int64_t nowMs);
    void SendBytes(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs);
    void Answer(const std::string& text, std::int64_t nowMs);
    void Error(const std::string& text, std::int64_t nowMs);
    void Run(std::int64_t nowMs);
    std::int64_t Deadline() const;
    void Expire(std::int64_t t);
    void Take(std::uint8_t byte, std::int64_t t);
    void Execute(std::int64_t t);
    void SectorCall(std::int64_t t, bool resumed);
    void Star(std::int64_t t, bool resumed = false);
    void BlockByte(std::uint8_t byte, std::int64_t t);
    void Refuse(std::int64_t t, bool endSeen = false);
    void Follow(std::uint8_t byte);
    std::string Named() const;
    bool Empty(char drive) const;
    bool Instead(std::int64_t t);
    void Busy(std::int64_t t);
    void SpeedBack(std::int64_t t);
    std::vector<std::uint8_t> Sectors(std::int64_t first, std::int64_t count) const;

    std::deque<Out> mOut;
    double mLineFree = 0;   // when the line is free for the next byte
    std::deque<In> mIn;     // the input buffer: clean bytes not yet read
    State mState = State::Loop;
    std::int64_t mT = 0;        // the program's time: it reads nothing before it
    std::int64_t mLastIn = 0;   // when the state's last byte was read
    std::int64_t mSince = 0;    // when the state began (the quiet's CR, the hung command)
    char mLetter = 0;
    std::vector<long> mFields;
    long mValue = 0;
    int mDigits = 0;
    int mFieldsWanted = 0;
    std::string mText;      // a * line
    int mTextCount = 0;     // its characters, control characters too
    std::string mPendingError;  // said once the error marker is echoed
    std::size_t mEchoed = 0;
    bool mWatchdog = false;     // the hung * command is *MOUNT: it gives up after 5 s
    char mStarDrive = 0;        // the drive the hung * command waits for
    // a coded block being received after a write command
    std::vector<std::uint8_t> mBlockRaw;
    // the rest of a damaged block, read and dropped after its answer: the
    // bytes still owed to an escape (1 its code, 3 or 2 a run's) and whether
    // its end came
    int mDropOwed = 0;
    bool mDropEnd = false;
    std::vector<std::uint8_t> mWriteData;  // a block decoded, for the disc to write
    std::int64_t mBlockFirst = 0, mBlockCount = 0;
    bool mEsc = false;
    int mOperands = 0;
    std::int64_t mDecodedInBlock = 0;
    std::uint32_t mNoiseSeed = 12345;
    // framing errors
    bool mFellBack = false;         // listening at 1200
    bool mHold = false;             // passing over errors
    std::int64_t mLastError = 0;
    std::int64_t mHearOutUntil = 0;
};

}  // namespace peer
