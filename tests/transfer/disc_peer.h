// A simulated BBC Micro with a disc in its drive, answering the transfer
// program's side of the link, for the transfer tests.
//
// The BBC itself is the link tests' simulated BBC (link/bbc_peer.h), the one
// the table of line events proves against the real program on emulated
// BBCs: its command loop, its quiet rules, its blocks and its disc time are
// that model's. What is added here is what the transfer tests need around
// it: a disc of any size laid out with a free-space map, sectors the drive
// cannot read or write (the program answers ESC 2), one-shot faults armed
// for the next command of a kind, a command line the line repeats, a block
// byte the line damages. It is transport-free: it takes every byte the
// program writes and hands on the bytes the BBC answers as they fall due.
#pragma once

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "link/bbc_peer.h"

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

// What the BBC does with a drive that has no disc in it. Reads and checks
// wait for a disc either way.
enum class EmptyDrive {
    Waits,   // *MOUNT waits for a disc, answering nothing until one is in
    Errors,  // *MOUNT gives up after 5 s with the error marker (the program's watchdog)
};

class DiscPeer {
public:
    explicit DiscPeer(std::int64_t sectors = 640);
    DiscPeer(const DiscPeer&) = delete;
    DiscPeer& operator=(const DiscPeer&) = delete;

    void Receive(std::uint8_t byte, double timeMs);
    bool Pull(double nowMs, std::uint8_t& byte);
    bool Idle() const { return mBbc.Idle(); }

    // Makes the disc a formatted disc of its size whose free-space map holds
    // the given free runs (start, length); sectors outside them are filled
    // with bytes from a seed (incompressible when noisy, else a pattern).
    void Format(const std::vector<std::pair<std::int64_t, std::int64_t>>& freeRuns, std::uint32_t seed, bool noisy = true);
    std::int64_t Sectors() const { return static_cast<std::int64_t>(disc.size() / 256); }

    // A disc goes into the drive at nowMs: a command waiting for it finishes
    // and answers, then the commands that came meanwhile are answered in turn.
    void InsertDisc(double nowMs);

private:
    peer::BbcPeer mBbc;  // first: the members below refer to its state

public:
    std::vector<std::uint8_t>& disc;
    std::set<std::int64_t> badReads;    // a read or check touching one is answered ESC 2
    std::set<std::int64_t> badWrites;   // a write touching one is answered ESC 2
    int bufferSize = 2048;
    std::string bufferReply;            // when set, the reply to "B" instead of bufferSize
    std::deque<std::string> damagedBufferReplies;  // the next "B"s answered with these, in turn
    std::string freeReply;              // when set, the reply to "*FREE" instead of the real one
    bool failMount = false;             // *MOUNT answered "Bad drive"
    // The drive holds a disc; without one the BBC behaves as emptyDrive says.
    bool discIn = true;
    EmptyDrive emptyDrive = EmptyDrive::Waits;
    int baud = 19200;
    bool instant = true;
    double readMs = 0;  // a sector call's disc time (and the held one's once the disc is back)
    // The BBC sends garbage without end from its next answer on, at the
    // line's pace, or one byte every babbleGapMs when that is set.
    bool babble = false;
    std::int64_t babbleGapMs = 0;
    // A command line repeated on the line: the next command equal to
    // `repeatCommand` ("A0/224/32" or "B", as in `commands`) arrives once
    // more, repeatAfterMs after it came.
    std::string repeatCommand;
    double repeatAfterMs = 150;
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

    // "B", "*FADFS", "A0/0/2", "a0/8/8", "c0/8/8", "ESC2", "S19200", "ERROR-ECHO", "DAMAGED", ...
    std::vector<std::string>& commands;
    std::int64_t bytesIn = 0, bytesOut = 0;
    std::int64_t blockBytesIn = 0;      // bytes of the coded blocks written to the BBC

private:
    void Settings();
    void Arm(const std::string& command);
    void Catch(double nowMs);
    std::uint8_t OnTheLine(std::uint8_t byte);
    std::uint8_t FromTheBbc(std::uint8_t byte);
    bool Touches(const std::set<std::int64_t>& bad, std::int64_t first, std::int64_t count) const;

    std::string mTail;  // the last bytes written, to find the command to repeat
    std::deque<std::pair<double, std::string>> mRepeats;  // command lines due to arrive again
    // The block being written, followed as the line damages it.
    bool mInBlock = false;
    std::int64_t mBlockAt = 0;
    int mBlockOperands = 0;
    bool mBlockEsc = false;
    bool mDamaged = false;
    // The answer whose first run code the line flips, followed as it goes out.
    bool mFlipArmed = false;
    bool mOutEsc = false;
    std::int64_t mSlowFrom = -1;    // the first byte of the slow answer
    double mLastPullMs = 0;
};

}  // namespace xfer_peer
