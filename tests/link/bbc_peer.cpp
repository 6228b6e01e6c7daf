#include "link/bbc_peer.h"

#include <algorithm>
#include <cstdlib>

namespace peer {

namespace {
const std::string kReady = "-----BBC-----PC-----";
const std::string kError = "-----BBCerror1-----PC-----";
constexpr std::uint8_t ESC = 27;
constexpr std::int64_t kStallMs = 3000;     // no byte this long inside a block: it is refused
constexpr std::int64_t kSilenceMs = 500;    // a refused block is read until this much silence
constexpr std::int64_t kFallBackMs = 1000;  // listening at 1200 for a speed command this long
constexpr std::size_t kStarLimit = 200;     // characters of a * command after its letter

long Field(const std::string& line, int index) {
    // Fields after the command letter, each ended by CR.
    std::size_t pos = 1;
    for (int i = 0; i < index; ++i) pos = line.find('\r', pos) + 1;
    return std::strtol(line.c_str() + pos, nullptr, 10);
}
}  // namespace

std::uint16_t Crc(const std::vector<std::uint8_t>& bytes) {
    unsigned crc = 0;
    for (std::uint8_t b : bytes) {
        crc ^= static_cast<unsigned>(b) * 256u;
        for (int i = 0; i < 8; ++i) {
            if (crc & 0x8000u) crc = ((crc * 2u) ^ 0xAFu) & 0xFFFFu;
            else crc = (crc * 2u) & 0xFFFFu;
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
        if (n > 3) {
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

BbcPeer::BbcPeer() : disc(2560 * 256, 0) {}

void BbcPeer::Stale(const std::string& bytes, std::int64_t nowMs) {
    for (char c : bytes) mOut.push_back({static_cast<double>(nowMs), static_cast<std::uint8_t>(c)});
}

void BbcPeer::SendBytes(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs) {
    double t = std::max<double>(mLineFree, static_cast<double>(nowMs + faults.replyDelayMs));
    faults.replyDelayMs = 0;
    const double perByte = instant ? 0.0 : 10000.0 / speed;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (faults.gapAtByte >= 0 && static_cast<std::int64_t>(i) == faults.gapAtByte) t += static_cast<double>(faults.gapMs);
        t += perByte;
        mOut.push_back({t, bytes[i]});
    }
    faults.gapAtByte = -1;
    mLineFree = t;
}

void BbcPeer::Send(const std::string& bytes, std::int64_t nowMs) {
    SendBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), nowMs);
}

void BbcPeer::Answer(const std::string& text, std::int64_t nowMs) {
    if (faults.silent) return;
    std::string out;
    for (int i = 0; i < faults.noiseBytes; ++i) {
        mNoiseSeed = mNoiseSeed * 1103515245u + 12345u;
        out.push_back(static_cast<char>((mNoiseSeed >> 16) & 0xFF));
    }
    faults.noiseBytes = 0;
    Send(out + text, nowMs);
}

void BbcPeer::Refuse(std::int64_t atMs) {
    // A write block that did not decode: the rest of it is read to silence
    // and the CRC of all that came is the answer, so nothing of it is ever
    // read as a command.
    mInBlock = false;
    mDiscarding = true;
    mAnswerOwedAfterSilence = true;
    mLastIn = atMs;
    commands.push_back("DAMAGED");
}

void BbcPeer::Catch(std::int64_t nowMs) {
    if (mInBlock && !mWaitingForDisc && nowMs - mLastIn >= kStallMs) {
        // A stall: the line has been silent, the part that came is answered.
        const std::int64_t at = mLastIn + kStallMs;
        Refuse(at);
        mAnswerOwedAfterSilence = false;
        mDiscarding = false;
        lastWriteCrc = Crc(mBlockRaw);
        Answer(std::to_string(lastWriteCrc) + "\r", at);
    }
    if (mDiscarding && nowMs - mLastIn >= kSilenceMs) {
        mDiscarding = false;
        if (mAnswerOwedAfterSilence) {
            mAnswerOwedAfterSilence = false;
            lastWriteCrc = Crc(mBlockRaw);
            Answer(std::to_string(lastWriteCrc) + "\r", mLastIn + kSilenceMs);
        }
    }
    if (mFellBack && nowMs - mFellBackAt >= kFallBackMs && (mLine.empty() || mLine[0] != ' ')) {
        mFellBack = false;
        speed = agreedSpeed;
    }
}

void BbcPeer::InsertDisc(std::int64_t nowMs) {
    discIn = true;
    if (!mWaitingForDisc) return;
    mWaitingForDisc = false;
    mLine = mWaitingLine;
    Command(nowMs);
    std::vector<std::uint8_t> held;
    held.swap(mHeld);
    for (std::uint8_t b : held) Receive(b, nowMs, speed);
}

bool BbcPeer::Pull(std::int64_t nowMs, std::uint8_t& byte) {
    Catch(nowMs);
    if (mOut.empty() && faults.flood) {
        const double perByte = instant ? 0.01 : 10000.0 / speed;
        if (faults.floodGapMs > 0)
            mLineFree = std::max(mLineFree, static_cast<double>(nowMs)) + static_cast<double>(faults.floodGapMs);
        else
            mLineFree += perByte;  // the line runs on whether anyone reads or not
        mOut.push_back({mLineFree, static_cast<std::uint8_t>('~')});
    }
    if (mOut.empty() || mOut.front().due > static_cast<double>(nowMs)) return false;
    byte = mOut.front().byte;
    mOut.pop_front();
    return true;
}

std::vector<std::uint8_t> BbcPeer::Sectors(std::int64_t first, std::int64_t count) const {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 256, 0);
    for (std::int64_t i = 0; i < count * 256; ++i) {
        const std::int64_t at = first * 256 + i;
        if (at >= 0 && at < static_cast<std::int64_t>(disc.size())) bytes[static_cast<std::size_t>(i)] = disc[static_cast<std::size_t>(at)];
    }
    return bytes;
}

void BbcPeer::Receive(std::uint8_t byte, std::int64_t timeMs, int baud) {
    received.push_back({timeMs, baud, byte});
    if (mWaitingForDisc) {
        // Busy in a sector call: the bytes wait in the input buffer.
        if (baud == speed) mHeld.push_back(byte);
        return;
    }
    Catch(timeMs);
    if (baud != speed) {
        ++garbled;
        // A framing error: the program listens at 1200 for a speed command,
        // for a second; a byte at 1200 may be that command's start.
        if (!mFellBack) {
            mFellBack = true;
            mFellBackAt = timeMs;
        }
        speed = 1200;
        if (!(baud == 1200 && byte == ' ' && mLine.empty() && !mInBlock && !mDiscarding)) return;
    }
    if (mDiscarding) {
        // Read to silence into the CRC of the refused block.
        mBlockRaw.push_back(byte);
        mLastIn = timeMs;
        return;
    }
    if (mInStar) {
        // Busy in the command: ESC is the Escape key; anything else waits
        // unread and is lost here.
        if (byte == ESC) {
            mInStar = false;
            commands.push_back("ESCAPE");
            mErrorText = "Escape";
            Answer(kError + "\r", timeMs);
        }
        return;
    }
    // ESC at the command loop waits half a second for the byte it goes with.
    if (mLine.size() == 1 && mLine[0] == static_cast<char>(ESC) && timeMs - mLastIn > 500) mLine.clear();
    mLastIn = timeMs;
    if (mInBlock) {
        BlockByte(byte, timeMs);
        return;
    }
    if (mTooLong) {
        if (byte == '\r') {
            mTooLong = false;
            commands.push_back("REFUSED");
            Answer(kError + "\n\r", timeMs);
        }
        return;
    }
    if (mLine.empty()) {
        switch (byte) {
        case ' ': case 'B': case '*': mFieldsWanted = 1; break;
        case 'A': case 'a': case 'c': mFieldsWanted = 3; break;
        case '-': mFieldsWanted = 0; break;   // the echoed error marker
        case ESC: mFieldsWanted = 0; break;   // the abort sequence
        case 'Q': commands.push_back("Q"); return;
        default: return;                      // noise between commands
        }
    }
    mLine.push_back(static_cast<char>(byte));
    if (mLine[0] == ESC) {
        if (mLine.size() == 2) {
            if (mLine[1] == 2) commands.push_back("ESC2");
            mLine.clear();
        }
        return;
    }
    if (mLine[0] == '-') {
        if (mLine.size() == kError.size()) {
            commands.push_back("ERROR-ECHO");
            mLine.clear();
            Answer(mErrorText, timeMs);
            mErrorText = "Bad command\n\r";
        }
        return;
    }
    if (mLine[0] == '*' && byte != '\r' && mLine.size() - 1 > kStarLimit) {
        // Past the limit: the whole line is refused, to its CR.
        mLine.clear();
        mTooLong = true;
        return;
    }
    if (byte == '\r' && --mFieldsWanted == 0) Command(timeMs);
}

void BbcPeer::Command(std::int64_t nowMs) {
    std::string line;
    line.swap(mLine);
    const char letter = line[0];
    if (letter == ' ') {
        commands.push_back(line.substr(1, line.size() - 2));
        const int newSpeed = std::atoi(line.c_str() + 2);
        if (newSpeed > 0) speed = agreedSpeed = newSpeed;
        mFellBack = false;
        speedsAnswered.push_back(speed);
        Answer(kReady + readyForm, nowMs);
    } else if (letter == 'B') {
        commands.push_back("B");
        Answer(std::to_string(bufferSize) + "\r", nowMs);
    } else if (letter == '*') {
        const std::string text = line.substr(1, line.size() - 2);
        commands.push_back("*" + text);
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos && colon + 1 < text.size() && emptyDrives.find(text[colon + 1]) != std::string::npos) {
            mInStar = true;  // waits for a disc that never comes
            return;
        }
        if (text == "FREE") Answer(freeText + kReady + readyForm, nowMs);
        else if (text.find("ERR") != std::string::npos) Answer(kError + "\n\r", nowMs);
        else if (text.rfind("FADFS", 0) == 0 || text.rfind("MOUNT", 0) == 0) Answer(kReady + readyForm, nowMs);
        else if (starOutput.count(text)) Answer(starOutput[text] + kReady + readyForm, nowMs);
        else Answer("Output of " + text + "\n\r" + kReady + readyForm, nowMs);
    } else {
        const long drive = Field(line, 0), first = Field(line, 1), count = Field(line, 2);
        const std::string name = std::string(1, letter) + std::to_string(drive) + "/" + std::to_string(first) + "/" +
                                 std::to_string(count);
        if (!discIn && letter != 'a') {
            // The sector call waits for a disc.
            commands.push_back(name + " (waits)");
            mWaitingForDisc = true;
            mWaitingLine = line;
            return;
        }
        commands.push_back(name);
        if (letter == 'A') {
            std::vector<std::uint8_t> raw = Sectors(first, count);
            raw.insert(raw.end(), static_cast<std::size_t>(faults.extraBytes), 0x55);
            faults.extraBytes = 0;
            std::vector<std::uint8_t> coded = Code(raw);
            const std::size_t middle = coded.size() / 2;
            if (faults.readError) coded.insert(coded.begin() + static_cast<long>(middle), {ESC, 2});
            if (faults.badEscape) coded.insert(coded.begin() + static_cast<long>(middle), {ESC, 5});
            faults.readError = faults.badEscape = false;
            // The CRC is of what the BBC sent; a byte lost on the line is not its concern.
            std::uint16_t crc = Crc(coded);
            if (faults.dropBlockByte >= 0 && faults.dropBlockByte < static_cast<int>(coded.size()))
                coded.erase(coded.begin() + faults.dropBlockByte);
            faults.dropBlockByte = -1;
            if (faults.wrongCrc) crc = static_cast<std::uint16_t>(crc + 1);
            faults.wrongCrc = false;
            if (faults.silent) return;
            SendBytes(coded, nowMs);
            Answer(std::to_string(crc) + "\r", nowMs);
        } else if (letter == 'a') {
            Answer(kReady + readyForm, nowMs);
            mInBlock = true;
            mEsc = false;
            mOperands = 0;
            mBlockRaw.clear();
            mDecodedInBlock = 0;
            mLastIn = nowMs;
            mBlockFirst = first;
            mBlockCount = count;
        } else if (letter == 'c') {
            if (faults.writeError) {
                faults.writeError = false;
                Answer(std::string{static_cast<char>(ESC), 2}, nowMs);
            } else {
                Answer(std::to_string(Crc(Sectors(first, count))) + "\r", nowMs);
            }
        }
    }
}

void BbcPeer::BlockByte(std::uint8_t byte, std::int64_t nowMs) {
    mBlockRaw.push_back(byte);
    const std::int64_t room = mBlockCount * 256;
    if (mOperands > 0) {  // the count and value of ESC 0 n b
        if (--mOperands == 1) mDecodedInBlock += byte;
        if (mDecodedInBlock > room) Refuse(nowMs);
        return;
    }
    if (!mEsc) {
        mEsc = byte == ESC;
        if (!mEsc && ++mDecodedInBlock > room) Refuse(nowMs);
        return;
    }
    mEsc = false;
    if (byte == 0) {
        mOperands = 2;
        return;
    }
    if (byte == 1) {
        if (++mDecodedInBlock > room) Refuse(nowMs);
        return;
    }
    if (byte == 2) {  // the abort sequence, or a damaged code: read to silence all the same
        commands.push_back("ESC2");
        Refuse(nowMs);
        return;
    }
    if (byte != 3) {
        Refuse(nowMs);
        return;
    }
    // An end that comes before all the sectors: a code damaged into the end
    // code, with the rest of the block still to come.
    if (mDecodedInBlock != room) {
        Refuse(nowMs);
        return;
    }
    // The end of the block: decode it.
    mInBlock = false;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < mBlockRaw.size(); ++i) {
        if (mBlockRaw[i] != ESC) {
            data.push_back(mBlockRaw[i]);
            continue;
        }
        const std::uint8_t code = mBlockRaw[++i];
        if (code == 0) {
            const std::uint8_t n = mBlockRaw[i + 1], b = mBlockRaw[i + 2];
            data.insert(data.end(), n, b);
            i += 2;
        } else if (code == 1) {
            data.push_back(ESC);
        } else {
            break;
        }
    }
    lastWriteCrc = Crc(mBlockRaw);
    if (faults.writeError) {
        faults.writeError = false;
        Answer(std::string{static_cast<char>(ESC), 2}, nowMs);
        return;
    }
    for (std::size_t i = 0; i < data.size() && i < static_cast<std::size_t>(mBlockCount) * 256; ++i) {
        const std::size_t at = static_cast<std::size_t>(mBlockFirst) * 256 + i;
        if (at < disc.size()) disc[at] = data[i];
    }
    std::uint16_t crc = lastWriteCrc;
    if (faults.wrongCrc) crc = static_cast<std::uint16_t>(crc + 1);
    faults.wrongCrc = false;
    Answer(std::to_string(crc) + "\r", nowMs);
}

}  // namespace peer
