// A simulated BBC Micro with a disc in its drive, answering the transfer
// program's side of the link, for the transfer tests.
//
// Its disc is a model of 256-byte sectors; reads, checks and writes work on
// it. Its block coder, decoder and check value are its own and share nothing
// with the program's code. It is transport-free: it takes every byte the
// program writes and queues the bytes it answers, each due at a time paced at
// its line speed (ten bits a byte, none when instant).
//
// Faults: sectors the drive cannot read or write (every time), and one-shot
// faults armed for the next command of a kind.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace xfer_peer {

std::uint16_t Crc(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> Code(const std::vector<std::uint8_t>& data);

// One-shot faults, each taken by the next command it fits (never by the
// read of the map, sectors 0 and 1).
struct Faults {
    int silentChecks = 0;       // "c" answered with nothing
    int silentReads = 0;        // "A" answered with nothing
    int wrongReadCrcs = 0;      // "A" answered with a CRC off by one
    int badEscapes = 0;         // "A" block with ESC 5 in it
    int longBlocks = 0;         // "A" block decoding to 256 bytes too many
    int noReadyMarkers = 0;     // "a" answered with "No" instead of the ready marker
    int silentWriteCrcs = 0;    // the block after "a" answered with nothing
    int wrongWriteCrcs = 0;     // the block after "a" answered with a CRC off by one
    int damagedBlocks = 0;      // a data byte of the next write block is changed on the line
    // The first run code (ESC 0) of the next "A" block for this first sector
    // arrives as ESC 2 (one bit flipped on the line); -1: none.
    std::int64_t runAsReadErrorAt = -1;
};

// What the BBC does with a drive that has no disc in it.
enum class EmptyDrive {
    Waits,   // *MOUNT, A and c wait for a disc, answering nothing until one is in
    Errors,  // *MOUNT gives up after 5.3 s with the error marker (A and c still wait)
};

class DiscPeer {
public:
    explicit DiscPeer(std::int64_t sectors = 640);

    void Receive(std::uint8_t byte, double timeMs);
    bool Pull(double nowMs, std::uint8_t& byte);
    bool Idle() const { return mOut.empty(); }

    // Makes the disc a formatted disc of its size whose free-space map holds
    // the given free runs (start, length); sectors outside them are filled
    // with bytes from a seed (incompressible when noisy, else a pattern).
    void Format(const std::vector<std::pair<std::int64_t, std::int64_t>>& freeRuns, std::uint32_t seed, bool noisy = true);
    std::int64_t Sectors() const { return static_cast<std::int64_t>(disc.size() / 256); }

    std::vector<std::uint8_t> disc;
    std::set<std::int64_t> badReads;    // a read or check touching one gives ESC 2
    std::set<std::int64_t> badWrites;   // a write touching one is answered ESC 2
    int bufferSize = 2048;
    std::string bufferReply;            // when set, the reply to "B" instead of bufferSize
    std::deque<std::string> damagedBufferReplies;  // the next "B"s answered with these, in turn
    std::string freeReply;              // when set, the reply to "*FREE" instead of the real one
    bool failMount = false;
    // The drive holds a disc; without one the BBC behaves as emptyDrive says.
    bool discIn = true;
    EmptyDrive emptyDrive = EmptyDrive::Waits;
    // A disc goes into the drive at nowMs: a command waiting for it finishes
    // and answers, then the commands that came meanwhile are answered in turn.
    void InsertDisc(double nowMs);
    int baud = 19200;
    bool instant = true;
    double readMs = 0;  // a read or check waits this long for the disc once the line is free
    // A command line repeated on the line: the next command equal to
    // `repeatCommand` ("A0/224/32" or "B", as in `commands`) arrives once more,
    // repeatAfterMs after it came.
    std::string repeatCommand;
    double repeatAfterMs = 150;
    // The program's limit on a pause inside a coded block: once this passes
    // without a byte it answers the CRC of what came and is back at its
    // command loop.
    double blockStallMs = 3000;
    Faults faults;
    // A slow BBC: its answer to the command `slowAnswerTo` ("A0/224/8", as in
    // `commands`) and everything after it comes at most one byte every
    // trickleMs for trickleBytes bytes, and byte pauseAfter of it (counted
    // from 0, the next answers' bytes too) comes pauseMs after the one before.
    std::string slowAnswerTo;
    double trickleMs = 0;
    std::int64_t trickleBytes = 0;
    std::int64_t pauseAfter = -1;
    double pauseMs = 0;

    std::vector<std::string> commands;  // "B", "*FADFS", "A0/0/2", "c0/8/8", "a0/8/8", "ESC2", "S19200", "ERROR-ECHO"
    std::int64_t bytesIn = 0, bytesOut = 0;
    std::int64_t blockBytesIn = 0;      // bytes of the coded blocks written to the BBC

private:
    void Send(const std::vector<std::uint8_t>& bytes, double nowMs);
    void Send(const std::string& text, double nowMs);
    void Command(double nowMs);
    // The command just taken arrives again when it is `repeatCommand`.
    void Repeat(double nowMs);
    void BlockByte(std::uint8_t byte, double nowMs);
    void Catch(double nowMs);
    std::vector<std::uint8_t> Read(std::int64_t first, std::int64_t count) const;
    bool Touches(const std::set<std::int64_t>& bad, std::int64_t first, std::int64_t count) const;

    struct Out {
        double due;
        std::uint8_t byte;
    };
    std::deque<Out> mOut;
    std::int64_t mPulled = 0;       // bytes handed to the PC
    std::int64_t mSlowFrom = -1;    // the first byte of the slow answer
    double mLastPullMs = 0;
    double mLineFree = 0;
    std::string mLine;
    int mFields = 0;
    bool mInBlock = false;
    std::vector<std::uint8_t> mBlock;
    std::int64_t mBlockFirst = 0, mBlockCount = 0;
    bool mEsc = false;
    int mOperands = 0;
    bool mDamaged = false;  // this block has had its byte changed
    double mBlockByteAt = 0;  // when the last block byte (or the ready marker) came
    std::string mRaw;         // the bytes of the command line as they came
    std::deque<std::pair<double, std::string>> mRepeats;  // command lines due to arrive again
    // Waiting for a disc: the command line that waits, and the bytes held
    // meanwhile in the BBC's input buffer.
    bool mWaiting = false;
    std::string mWaitingLine;
    std::vector<std::uint8_t> mHeld;
    // After the error marker: how much of its echo has come, and since when.
    bool mEchoAwaited = false;
    std::size_t mEchoAt = 0;
    double mEchoSince = 0;
};

}  // namespace xfer_peer
