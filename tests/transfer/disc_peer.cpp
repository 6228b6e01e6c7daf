#include "transfer/disc_peer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace xfer_peer {

namespace {
constexpr std::uint8_t ESC = 27;
const std::string kEsc2{static_cast<char>(ESC), 2};

void Put24(std::vector<std::uint8_t>& d, std::size_t at, std::int64_t v) {
    d[at] = static_cast<std::uint8_t>(v & 0xFF);
    d[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    d[at + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
}

std::int64_t Ms(double t) { return static_cast<std::int64_t>(std::floor(t)); }

// A command's name as the BBC's command list gives it ("A0/224/32"), and its
// fields.
bool Fields(const std::string& name, long& drive, long& first, long& count) {
    return std::sscanf(name.c_str() + 1, "%ld/%ld/%ld", &drive, &first, &count) == 3;
}

// The command a * line runs, its leading blanks and *s passed over, in capitals.
std::string StarCommand(const std::string& name) {
    std::size_t p = 0;
    while (p < name.size() && (name[p] == ' ' || name[p] == '*')) ++p;
    std::string out = name.substr(p);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Takes one of a count of one-shot faults.
bool Take(int& count) {
    if (count <= 0) return false;
    --count;
    return true;
}
}  // namespace

std::uint16_t Crc(const std::vector<std::uint8_t>& bytes) { return peer::Crc(bytes); }
std::vector<std::uint8_t> Code(const std::vector<std::uint8_t>& data) { return peer::Code(data); }

DiscPeer::DiscPeer(std::int64_t sectors) : disc(mBbc.disc), commands(mBbc.commands) {
    disc.assign(static_cast<std::size_t>(sectors) * 256, 0);
    mBbc.speed = mBbc.agreedSpeed = baud;
    mBbc.onCommand = [this](const std::string& command) { Arm(command); };
    Settings();
}

void DiscPeer::Format(const std::vector<std::pair<std::int64_t, std::int64_t>>& freeRuns, std::uint32_t seed, bool noisy) {
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < disc.size(); ++i) {
        x = x * 1664525u + 1013904223u;
        disc[i] = noisy ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>((i / 256) & 0xFF);
    }
    for (auto [start, length] : freeRuns)
        for (std::int64_t s = start; s < start + length && s < Sectors(); ++s)
            std::fill_n(disc.begin() + s * 256, 256, std::uint8_t{0});
    std::fill_n(disc.begin(), 512, std::uint8_t{0});
    for (std::size_t i = 0; i < freeRuns.size(); ++i) {
        Put24(disc, 3 * i, freeRuns[i].first);
        Put24(disc, 256 + 3 * i, freeRuns[i].second);
    }
    Put24(disc, 252, Sectors());
    disc[510] = static_cast<std::uint8_t>(3 * freeRuns.size());
}

// The test's settings, handed to the BBC before it runs on.
void DiscPeer::Settings() {
    mBbc.bufferSize = bufferSize;
    if (baud != mBbc.agreedSpeed) mBbc.speed = mBbc.agreedSpeed = baud;
    mBbc.instant = instant;
    mBbc.discIn = discIn;
    mBbc.discCallMs = std::llround(readMs);
    mBbc.discBackMs = std::llround(readMs);
    // Every drive is the transfer's: without the disc a * command naming one waits.
    mBbc.emptyDrives = discIn ? "" : "01234567";
    mBbc.mountWatchdog = emptyDrive == EmptyDrive::Errors;
    mBbc.faults.flood = babble;
    mBbc.faults.floodGapMs = babbleGapMs;
}

bool DiscPeer::Touches(const std::set<std::int64_t>& bad, std::int64_t first, std::int64_t count) const {
    auto it = bad.lower_bound(first);
    return it != bad.end() && *it < first + count;
}

// The faults armed for a command, as the BBC obeys it.
void DiscPeer::Arm(const std::string& command) {
    if (!slowAnswerTo.empty() && command == slowAnswerTo) {
        slowAnswerTo.clear();
        mSlowFrom = bytesOut;
    }
    if (command == "B") {
        if (!damagedBufferReplies.empty()) {
            mBbc.answerInstead = damagedBufferReplies.front();
            damagedBufferReplies.pop_front();
        } else if (!bufferReply.empty()) {
            mBbc.answerInstead = bufferReply;
        }
        return;
    }
    if (command[0] == '*') {
        const std::string star = StarCommand(command);
        if (star == "FREE") {
            if (!freeReply.empty()) {
                mBbc.answerInstead = freeReply;
                return;
            }
            char buf[32];
            std::snprintf(buf, sizeof buf, "%06llX\r%06llX\r", 0ULL, static_cast<unsigned long long>(Sectors()));
            mBbc.freeText = buf;
        } else if (star.rfind("MOUNT", 0) == 0 && failMount) {
            mBbc.answerInstead = "Bad drive\r";
        }
        return;
    }
    long drive = 0, first = 0, count = 0;
    if (!Fields(command, drive, first, count)) return;
    const char letter = command[0];
    if (letter == 'A') {
        if (Touches(badReads, first, count)) {
            mBbc.answerInstead = kEsc2;  // the sector call failed: nothing of the block goes out
            return;
        }
        if (first == faults.runAsReadErrorAt) mFlipArmed = true;
        // One-shot faults leave the map read (sectors 0 and 1) alone.
        if (first == 0 && count == 2) return;
        if (Take(faults.silentReads)) mBbc.answerInstead = "";
        else {
            mBbc.faults.wrongCrc = Take(faults.wrongReadCrcs);
            mBbc.faults.badEscape = Take(faults.badEscapes);
            if (Take(faults.longBlocks)) mBbc.faults.extraBytes = 256;
        }
    } else if (letter == 'c') {
        if (Take(faults.silentChecks)) mBbc.answerInstead = "";
        else if (Touches(badReads, first, count)) mBbc.answerInstead = kEsc2;
    } else if (letter == 'a') {
        if (Take(faults.noReadyMarkers)) mBbc.answerInstead = "No\r";
    } else if (letter == 'w') {
        if (Take(faults.silentWriteCrcs)) mBbc.answerInstead = "";
        else if (Touches(badWrites, first, count)) mBbc.faults.writeError = true;
        else mBbc.faults.wrongCrc = Take(faults.wrongWriteCrcs);
    }
}

// A repeated command line that falls due arrives.
void DiscPeer::Catch(double nowMs) {
    while (!mRepeats.empty() && mRepeats.front().first <= nowMs) {
        const auto [at, line] = mRepeats.front();
        mRepeats.pop_front();
        for (char c : line) mBbc.Receive(static_cast<std::uint8_t>(c), Ms(at), mBbc.speed);
    }
}

// Line damage: the first plain data byte of a write block from its fifth on
// arrives changed (never into an ESC).
std::uint8_t DiscPeer::OnTheLine(std::uint8_t byte) {
    if (!mBbc.InBlock()) {
        mInBlock = false;
        return byte;
    }
    if (!mInBlock) {
        mInBlock = true;
        mBlockAt = 0;
        mBlockOperands = 0;
        mBlockEsc = false;
        mDamaged = false;
    }
    ++blockBytesIn;
    if (faults.damagedBlocks > 0 && !mDamaged && mBlockAt >= 4 && !mBlockEsc && mBlockOperands == 0 && byte != ESC) {
        --faults.damagedBlocks;
        mDamaged = true;
        byte = static_cast<std::uint8_t>(byte ^ 0x55);
        if (byte == ESC) byte = static_cast<std::uint8_t>(byte ^ 0x01);
    }
    ++mBlockAt;
    if (mBlockOperands > 0) --mBlockOperands;
    else if (mBlockEsc) {
        mBlockEsc = false;
        if (byte == 0) mBlockOperands = 2;
    } else {
        mBlockEsc = byte == ESC;
    }
    return byte;
}

// Line damage on the way back: the first run code of the armed read's block
// arrives as ESC 2 (an ESC 1 is passed over whole).
std::uint8_t DiscPeer::FromTheBbc(std::uint8_t byte) {
    if (!mFlipArmed) return byte;
    if (!mOutEsc) {
        mOutEsc = byte == ESC;
        return byte;
    }
    mOutEsc = false;
    if (byte != 0) return byte;
    mFlipArmed = false;
    faults.runAsReadErrorAt = -1;
    return 2;
}

void DiscPeer::Receive(std::uint8_t byte, double timeMs) {
    Settings();
    Catch(timeMs);
    ++bytesIn;
    if (!repeatCommand.empty() && !mBbc.InBlock()) {
        mTail.push_back(static_cast<char>(byte));
        if (mTail.size() > 40) mTail.erase(0, mTail.size() - 40);
        const std::string line = peer::CommandLine(repeatCommand);
        if (mTail.size() >= line.size() && mTail.compare(mTail.size() - line.size(), line.size(), line) == 0) {
            repeatCommand.clear();
            mTail.clear();
            mRepeats.push_back({timeMs + repeatAfterMs, line});
        }
    }
    mBbc.Receive(OnTheLine(byte), Ms(timeMs), mBbc.speed);
}

bool DiscPeer::Pull(double nowMs, std::uint8_t& byte) {
    Settings();
    Catch(nowMs);
    // A slow BBC holds its bytes back further than the line does.
    const std::int64_t k = mSlowFrom < 0 ? -1 : bytesOut - mSlowFrom;
    if (k >= 0 && k < trickleBytes && nowMs < mLastPullMs + trickleMs) return false;
    if (k >= 0 && k == pauseAfter && nowMs < mLastPullMs + pauseMs) return false;
    if (!mBbc.Pull(Ms(nowMs), byte)) return false;
    byte = FromTheBbc(byte);
    ++bytesOut;
    mLastPullMs = nowMs;
    return true;
}

void DiscPeer::InsertDisc(double nowMs) {
    discIn = true;
    Settings();
    mBbc.InsertDisc(Ms(nowMs));
}

}  // namespace xfer_peer
