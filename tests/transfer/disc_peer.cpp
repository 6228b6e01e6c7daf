#include "transfer/disc_peer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace xfer_peer {

namespace {
const std::string kReady = "-----BBC-----PC-----\n\r";
const std::string kErrorMarker = "-----BBCerror1-----PC-----";
constexpr double kMountGivesUpMs = 5300;  // the BBC's watchdog on *MOUNT
constexpr double kEchoWaitMs = 3000;      // how long it waits for the marker's echo
constexpr std::uint8_t ESC = 27;

long Field(const std::string& line, int index) {
    std::size_t pos = 1;
    for (int i = 0; i < index; ++i) pos = line.find('\r', pos) + 1;
    return std::strtol(line.c_str() + pos, nullptr, 10);
}

void Put24(std::vector<std::uint8_t>& d, std::size_t at, std::int64_t v) {
    d[at] = static_cast<std::uint8_t>(v & 0xFF);
    d[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    d[at + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
}
}  // namespace

std::uint16_t Crc(const std::vector<std::uint8_t>& bytes) {
    unsigned crc = 0;
    for (std::uint8_t b : bytes) {
        for (int bit = 7; bit >= 0; --bit) {
            // One bit at a time: the incoming bit against the top of the register.
            const unsigned in = (b >> bit) & 1u;
            const unsigned top = (crc >> 15) & 1u;
            crc = (crc << 1) & 0xFFFFu;
            if (in ^ top) crc ^= 0xAFu;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

std::vector<std::uint8_t> Code(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t n = 1;
        while (i + n < data.size() && data[i + n] == data[i] && n < 255) ++n;
        if (n >= 4) {
            out.insert(out.end(), {ESC, 0, static_cast<std::uint8_t>(n), data[i]});
        } else {
            for (std::size_t k = 0; k < n; ++k) {
                if (data[i] == ESC) out.insert(out.end(), {ESC, 1});
                else out.push_back(data[i]);
            }
        }
        i += n;
    }
    out.insert(out.end(), {ESC, 3});
    return out;
}

DiscPeer::DiscPeer(std::int64_t sectors) : disc(static_cast<std::size_t>(sectors) * 256, 0) {}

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

void DiscPeer::Send(const std::vector<std::uint8_t>& bytes, double nowMs) {
    double t = std::max(mLineFree, nowMs);
    const double perByte = instant ? 0.0 : 10000.0 / baud;
    for (std::uint8_t b : bytes) {
        t += perByte;
        mOut.push_back({t, b});
    }
    bytesOut += static_cast<std::int64_t>(bytes.size());
    mLineFree = t;
}

void DiscPeer::Send(const std::string& text, double nowMs) { Send(std::vector<std::uint8_t>(text.begin(), text.end()), nowMs); }

// What happens on the BBC with no byte from the PC: a repeated command line
// arrives, a block stalls.
void DiscPeer::Catch(double nowMs) {
    while (!mRepeats.empty() && mRepeats.front().first <= nowMs) {
        const auto [at, line] = mRepeats.front();
        mRepeats.pop_front();
        for (char c : line) Receive(static_cast<std::uint8_t>(c), at);
    }
    if (mInBlock && nowMs > mBlockByteAt + blockStallMs) {
        mInBlock = false;
        commands.push_back("STALL");
        Send(std::to_string(Crc(mBlock)) + "\r", mBlockByteAt + blockStallMs);
    }
}

bool DiscPeer::Pull(double nowMs, std::uint8_t& byte) {
    Catch(nowMs);
    if (mOut.empty()) return false;
    double due = mOut.front().due;
    if (mSlowFrom >= 0) {
        const std::int64_t k = mPulled - mSlowFrom;
        if (k >= 0 && k < trickleBytes) due = std::max(due, mLastPullMs + trickleMs);
        if (k == pauseAfter) due = std::max(due, mLastPullMs + pauseMs);
    }
    if (due > nowMs) return false;
    byte = mOut.front().byte;
    mOut.pop_front();
    ++mPulled;
    mLastPullMs = nowMs;
    return true;
}

std::vector<std::uint8_t> DiscPeer::Read(std::int64_t first, std::int64_t count) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 256, 0);
    for (std::int64_t i = 0; i < count * 256; ++i) {
        const std::int64_t at = first * 256 + i;
        if (at >= 0 && at < static_cast<std::int64_t>(disc.size())) bytes[static_cast<std::size_t>(i)] = disc[static_cast<std::size_t>(at)];
    }
    return bytes;
}

bool DiscPeer::Touches(const std::set<std::int64_t>& bad, std::int64_t first, std::int64_t count) const {
    auto it = bad.lower_bound(first);
    return it != bad.end() && *it < first + count;
}

void DiscPeer::InsertDisc(double nowMs) {
    discIn = true;
    if (mWaiting) {
        mWaiting = false;
        mLine = mWaitingLine;
        Command(nowMs);
    }
    std::vector<std::uint8_t> held;
    held.swap(mHeld);
    for (std::uint8_t b : held) {
        --bytesIn;  // counted when it came
        Receive(b, nowMs);
    }
}

void DiscPeer::Receive(std::uint8_t byte, double timeMs) {
    Catch(timeMs);
    ++bytesIn;
    if (mWaiting) {
        mHeld.push_back(byte);
        return;
    }
    if (mEchoAwaited) {
        // The echo of the error marker; any other byte, or one after the BBC
        // gave up waiting, is the first byte of the next command.
        if (timeMs <= mEchoSince + kEchoWaitMs && static_cast<char>(byte) == kErrorMarker[mEchoAt]) {
            mEchoSince = timeMs;
            if (++mEchoAt == kErrorMarker.size()) {
                mEchoAwaited = false;
                commands.push_back("ERROR-ECHO");
                Send("Drive not ready", timeMs);
            }
            return;
        }
        mEchoAwaited = false;
    }
    if (mInBlock) {
        BlockByte(byte, timeMs);
        return;
    }
    if (mLine.empty()) {
        switch (byte) {
        case ' ': case 'B': case '*': mFields = 1; break;
        case 'A': case 'a': case 'c': mFields = 3; break;
        case ESC: mFields = 0; break;
        default: return;
        }
    }
    mLine.push_back(static_cast<char>(byte));
    if (mLine.size() == 1) mRaw.clear();
    mRaw.push_back(static_cast<char>(byte));
    if (static_cast<std::uint8_t>(mLine[0]) == ESC) {
        if (mLine.size() == 2) {
            if (mLine[1] == 2) commands.push_back("ESC2");
            mLine.clear();
        }
        return;
    }
    if (byte == '\r' && --mFields == 0) Command(timeMs);
}

void DiscPeer::Repeat(double nowMs) {
    if (!repeatCommand.empty() && commands.back() == repeatCommand) {
        repeatCommand.clear();
        mRepeats.push_back({nowMs + repeatAfterMs, mRaw});
    }
}

void DiscPeer::Command(double nowMs) {
    std::string line;
    line.swap(mLine);
    const char letter = line[0];
    if (letter == ' ') {
        commands.push_back(line.substr(1, line.size() - 2));
        Send(kReady, nowMs);
        return;
    }
    if (letter == 'B') {
        commands.push_back("B");
        Repeat(nowMs);
        if (!damagedBufferReplies.empty()) {
            Send(damagedBufferReplies.front(), nowMs);
            damagedBufferReplies.pop_front();
            return;
        }
        Send(bufferReply.empty() ? std::to_string(bufferSize) + "\r" : bufferReply, nowMs);
        return;
    }
    if (letter == '*') {
        const std::string text = line.substr(1, line.size() - 2);
        commands.push_back("*" + text);
        if (text == "FREE") {
            if (!freeReply.empty()) {
                Send(freeReply, nowMs);
                return;
            }
            char buf[32];
            std::snprintf(buf, sizeof buf, "%06llX\r%06llX\r", 0ULL, static_cast<unsigned long long>(Sectors()));
            Send(std::string(buf) + kReady, nowMs);
        } else if (text.rfind("MOUNT", 0) == 0 && failMount) {
            Send("Bad drive\r", nowMs);
        } else if (text.rfind("MOUNT", 0) == 0 && !discIn && emptyDrive == EmptyDrive::Waits) {
            mWaiting = true;
            mWaitingLine = line;
        } else if (text.rfind("MOUNT", 0) == 0 && !discIn) {
            Send(kErrorMarker + "\r", nowMs + kMountGivesUpMs);
            mEchoAwaited = true;
            mEchoAt = 0;
            mEchoSince = mLineFree;
        } else {
            Send(kReady, nowMs);
        }
        return;
    }
    const long drive = Field(line, 0), first = Field(line, 1), count = Field(line, 2);
    if (!discIn && letter != 'a') {
        // The sector call waits for a disc.
        commands.push_back(std::string(1, letter) + std::to_string(drive) + "/" + std::to_string(first) + "/" +
                           std::to_string(count) + " (waits)");
        mWaiting = true;
        mWaitingLine = line;
        return;
    }
    commands.push_back(std::string(1, letter) + std::to_string(drive) + "/" + std::to_string(first) + "/" + std::to_string(count));
    if (!slowAnswerTo.empty() && commands.back() == slowAnswerTo) {
        slowAnswerTo.clear();
        mSlowFrom = bytesOut;
    }
    Repeat(nowMs);
    // The program refuses a chunk its buffer cannot hold, before any disc
    // access or ready marker.
    if (count < 1 || count > bufferSize / 256) {
        Send(std::string{static_cast<char>(ESC), 2}, nowMs);
        return;
    }
    if (letter == 'A') {
        // One-shot faults leave the map read (sectors 0 and 1) alone.
        Faults none;
        Faults& faults = first == 0 && count == 2 ? none : this->faults;
        if (faults.silentReads > 0) {
            --faults.silentReads;
            return;
        }
        std::vector<std::uint8_t> raw = Read(first, count);
        // The BBC reads the disc once it has sent what it was sending.
        nowMs = std::max(nowMs, mLineFree) + readMs;
        if (faults.longBlocks > 0) {
            --faults.longBlocks;
            raw.insert(raw.end(), 256, 0x11);
        }
        std::vector<std::uint8_t> coded = Code(raw);
        if (Touches(badReads, first, count)) {
            // The drive fails part-way: what was read so far, then ESC 2.
            coded.resize(coded.size() / 3);
            coded.insert(coded.end(), {ESC, 2});
            Send(coded, nowMs);
            return;
        }
        if (faults.runAsReadErrorAt == first) {
            for (std::size_t i = 0; i + 1 < coded.size(); ++i) {
                if (coded[i] == ESC && coded[i + 1] == 0) {
                    coded[i + 1] = 2;
                    faults.runAsReadErrorAt = -1;
                    break;
                }
                if (coded[i] == ESC) ++i;  // the code of ESC 1 is no escape of its own
            }
        }
        if (faults.badEscapes > 0) {
            --faults.badEscapes;
            coded.insert(coded.begin() + static_cast<long>(coded.size() / 2), {ESC, 5});
        }
        std::uint16_t crc = Crc(coded);
        if (faults.wrongReadCrcs > 0) {
            --faults.wrongReadCrcs;
            crc = static_cast<std::uint16_t>(crc + 1);
        }
        Send(coded, nowMs);
        Send(std::to_string(crc) + "\r", nowMs);
    } else if (letter == 'c') {
        if (faults.silentChecks > 0) {
            --faults.silentChecks;
            return;
        }
        nowMs = std::max(nowMs, mLineFree) + readMs;
        if (Touches(badReads, first, count)) Send(std::string{static_cast<char>(ESC), 2}, nowMs);
        else Send(std::to_string(Crc(Read(first, count))) + "\r", nowMs);
    } else if (letter == 'a') {
        if (faults.noReadyMarkers > 0) {
            --faults.noReadyMarkers;
            Send("No\r", nowMs);
            return;
        }
        Send(kReady, nowMs);
        mInBlock = true;
        mBlockByteAt = mLineFree;
        mDamaged = false;
        mEsc = false;
        mOperands = 0;
        mBlock.clear();
        mBlockFirst = first;
        mBlockCount = count;
    }
}

void DiscPeer::BlockByte(std::uint8_t byte, double nowMs) {
    // Line damage: the first plain data byte from the fifth on arrives
    // changed (never into an ESC).
    if (faults.damagedBlocks > 0 && !mDamaged && mBlock.size() >= 4 && !mEsc && mOperands == 0 && byte != ESC) {
        --faults.damagedBlocks;
        mDamaged = true;
        byte = static_cast<std::uint8_t>(byte ^ 0x55);
        if (byte == ESC) byte = static_cast<std::uint8_t>(byte ^ 0x01);
    }
    mBlockByteAt = nowMs;
    mBlock.push_back(byte);
    ++blockBytesIn;
    if (mOperands > 0) {
        --mOperands;
        return;
    }
    if (!mEsc) {
        mEsc = byte == ESC;
        return;
    }
    mEsc = false;
    if (byte == 0) {
        mOperands = 2;
        return;
    }
    if (byte == 2) {
        mInBlock = false;
        commands.push_back("ESC2");
        return;
    }
    if (byte != 3) return;
    mInBlock = false;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < mBlock.size(); ++i) {
        if (mBlock[i] != ESC) {
            data.push_back(mBlock[i]);
            continue;
        }
        const std::uint8_t code = mBlock[++i];
        if (code == 0) {
            data.insert(data.end(), mBlock[i + 1], mBlock[i + 2]);
            i += 2;
        } else if (code == 1) {
            data.push_back(ESC);
        } else {
            break;
        }
    }
    if (faults.silentWriteCrcs > 0) {
        --faults.silentWriteCrcs;
        return;
    }
    if (Touches(badWrites, mBlockFirst, mBlockCount)) {
        Send(std::string{static_cast<char>(ESC), 2}, nowMs);
        return;
    }
    // A block that does not decode to its sectors is not written; its CRC
    // still tells the sender that it arrived damaged.
    const bool whole = data.size() == static_cast<std::size_t>(mBlockCount) * 256;
    for (std::size_t i = 0; whole && i < data.size(); ++i) {
        const std::size_t at = static_cast<std::size_t>(mBlockFirst) * 256 + i;
        if (at < disc.size()) disc[at] = data[i];
    }
    std::uint16_t crc = Crc(mBlock);
    if (faults.wrongWriteCrcs > 0) {
        --faults.wrongWriteCrcs;
        crc = static_cast<std::uint16_t>(crc + 1);
    }
    Send(std::to_string(crc) + "\r", nowMs);
}

}  // namespace xfer_peer
