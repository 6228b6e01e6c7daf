#include "link/bbc_peer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace peer {

namespace {
const std::string kReady = "-----BBC-----PC-----";
const std::string kError = "-----BBCerror1-----PC-----";
constexpr std::uint8_t ESC = 27;
constexpr std::int64_t kFieldMs = 3000;    // a byte of a command, or of a block, comes within this
constexpr std::int64_t kSilenceMs = 500;    // a dropped command or refused block is read until this much silence
constexpr std::int64_t kDropEndMs = 190;    // after a refused block's answer: quiet wanted once its end came
constexpr std::int64_t kDropMs = 1900;      // and when no end came
constexpr std::int64_t kQuietMs = 30;       // a command is obeyed after this much quiet
constexpr std::int64_t kEscMs = 500;        // ESC at the loop takes the byte within this with it
constexpr std::int64_t kHoldMs = 100;       // framing errors passed over this long after one
constexpr std::int64_t kBackMs = 500;       // back to the agreed speed this long after the last error
constexpr std::int64_t kHearOutMs = 8;      // a framing error's byte heard out at the agreed speed
constexpr std::int64_t kSpeedAnswerMs = 100;  // the speed command's answer waits for the PC's port
constexpr std::int64_t kWatchdogMs = 5000;  // *MOUNT of an empty drive gives up
constexpr std::size_t kStarLimit = 200;     // characters of a * command after its leading blanks and *s
constexpr int kStarAll = 240;               // characters of a * line in all
constexpr std::int64_t kNever = INT64_MAX;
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

std::string CommandLine(const std::string& named) {
    std::string line = named;
    std::replace(line.begin(), line.end(), '/', '\r');
    line += '\r';
    long numbers[3] = {};
    if (!named.empty() && (named[0] == 'A' || named[0] == 'a' || named[0] == 'c') &&
        std::sscanf(named.c_str() + 1, "%ld/%ld/%ld", &numbers[0], &numbers[1], &numbers[2]) == 3)
        line += std::to_string((9 * numbers[0] + 3 * numbers[1] + 7 * numbers[2]) % 65521) + '\r';
    return line;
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

std::string BbcPeer::Describe() const {
    static const char* const names[] = {"loop", "ESC", "fields", "quiet", "silence", "* line", "echo", "* command", "disc", "block", "discard", "drop", "quit"};
    std::string out = std::string("BBC in ") + names[static_cast<int>(mState)] + " at " + std::to_string(speed) + " (agreed " +
                      std::to_string(agreedSpeed) + (mFellBack ? ", fell back" : "") + "), " + std::to_string(mIn.size()) +
                      " bytes unread, program time " + std::to_string(mT) + ", last commands:";
    for (std::size_t i = commands.size() > 8 ? commands.size() - 8 : 0; i < commands.size(); ++i) out += " " + commands[i];
    return out;
}

void BbcPeer::Stale(const std::string& bytes, std::int64_t nowMs) {
    for (char c : bytes) mOut.push_back({static_cast<double>(nowMs), static_cast<std::uint8_t>(c)});
}

void BbcPeer::SendBytes(const std::vector<std::uint8_t>& bytes, std::int64_t nowMs) {
    double t = std::max<double>(mLineFree, static_cast<double>(nowMs + faults.replyDelayMs));
    faults.replyDelayMs = 0;
    // The transmitter keeps the agreed speed while the receiver listens at 1200.
    const double perByte = instant ? 0.0 : 10000.0 / (mFellBack ? agreedSpeed : speed);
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

// The program writes its answers itself, byte by byte: it reads nothing more
// until the last has gone.
void BbcPeer::Busy(std::int64_t t) { mT = std::max(mT, std::max(t, static_cast<std::int64_t>(mLineFree))); }

void BbcPeer::Answer(const std::string& text, std::int64_t nowMs) {
    if (faults.silent) return;
    std::string out;
    for (int i = 0; i < faults.noiseBytes; ++i) {
        mNoiseSeed = mNoiseSeed * 1103515245u + 12345u;
        out.push_back(static_cast<char>((mNoiseSeed >> 16) & 0xFF));
    }
    faults.noiseBytes = 0;
    Send(out + text, nowMs);
    Busy(nowMs);
}

// The error marker; once the PC echoes it, the error's text.
void BbcPeer::Error(const std::string& text, std::int64_t nowMs) {
    Answer(kError + "\r", nowMs);
    mPendingError = text;
    mEchoed = 0;
    mState = State::Echo;
    mLastIn = mT;
}

void BbcPeer::InsertDisc(std::int64_t nowMs) {
    discIn = true;
    Run(nowMs);
    if (mState == State::InStar && !Empty(mStarDrive)) {
        // The * command that waited for this drive goes on.
        mState = State::Loop;
        mT = std::max(mT, nowMs) + discBackMs;
        Star(mT, true);
        Run(nowMs);
        return;
    }
    if (mState != State::Disc) return;
    mState = State::Loop;
    mT = std::max(mT, nowMs) + discBackMs;
    SectorCall(mT, true);
    Run(nowMs);
}

bool BbcPeer::Pull(std::int64_t nowMs, std::uint8_t& byte) {
    Run(nowMs);
    SpeedBack(nowMs);
    // A flood runs from the next answer on: not while a command waits for its quiet.
    if (mOut.empty() && faults.flood && mState != State::Quiet && mState != State::Fields) {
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

// The receiver is back at the agreed speed 0.5 s after the last framing
// error, whatever the program is doing (its timer event).
void BbcPeer::SpeedBack(std::int64_t t) {
    if (!mFellBack || t < mLastError + kBackMs) return;
    mFellBack = false;
    mHold = false;
    speed = agreedSpeed;
}

void BbcPeer::Receive(std::uint8_t byte, std::int64_t timeMs, int baud) {
    received.push_back({timeMs, baud, byte});
    Run(timeMs);
    SpeedBack(timeMs);
    if (baud != speed) {
        // A framing error, in the interrupt, whatever the program is doing:
        // the byte is lost. Only the receiver moves.
        ++garbled;
        // Passed over until the loop has read a byte or waited 100 ms.
        if (mHold && (mState != State::Loop || timeMs - mLastError < kHoldMs)) return;
        if (!mFellBack) {
            // It hears the rest of that byte out at the agreed speed, then
            // listens at 1200 for a speed command.
            mFellBack = true;
            speed = 1200;
            mHearOutUntil = timeMs + kHearOutMs;
        } else {
            mFellBack = false;
            speed = agreedSpeed;
        }
        mHold = true;
        mLastError = timeMs;
        return;
    }
    if (mState == State::Quit || timeMs < mHearOutUntil) return;
    mIn.push_back({timeMs, byte, mFellBack});
    Run(timeMs);
}

// When the state gives up waiting for a byte, or kNever.
std::int64_t BbcPeer::Deadline() const {
    switch (mState) {
    case State::Loop: return kNever;
    case State::EscNext: return mSince + kEscMs;
    case State::Fields:
    case State::Star:
    case State::Echo: return mLastIn + kFieldMs;
    case State::Quiet: return mSince + kQuietMs;
    case State::Silence:
    case State::Discard: return mLastIn + kSilenceMs;
    case State::Drop: return mLastIn + (mDropEnd ? kDropEndMs : kDropMs);
    case State::Block: return mLastIn + kFieldMs;
    case State::InStar: return mWatchdog ? mSince + kWatchdogMs : kNever;
    case State::Disc:
    case State::Quit: return kNever;
    }
    return kNever;
}

void BbcPeer::Run(std::int64_t nowMs) {
    for (;;) {
        const std::int64_t deadline = std::max(Deadline(), mT);
        const bool reading = mState != State::Disc && mState != State::Quit;
        const std::int64_t next = reading && !mIn.empty() ? std::max(mIn.front().t, mT) : kNever;
        // Bytes that came while a hung * command waited are lost with its Escape.
        if (mState == State::InStar && next <= nowMs && next < deadline) {
            const In in = mIn.front();
            mIn.pop_front();
            // ESC is the Escape key; so is a byte heard at 1200 after a
            // framing error (a Reconnect's speed command).
            if (in.byte == ESC || in.fellBack) {
                commands.push_back("ESCAPE");
                mIn.clear();
                mT = std::max(mT, in.t);
                Error("Escape", mT);
            }
            continue;
        }
        if (deadline != kNever && deadline <= nowMs && deadline <= next) {
            mT = deadline;
            Expire(deadline);
            continue;
        }
        if (next <= nowMs) {
            const In in = mIn.front();
            mIn.pop_front();
            mT = next;
            Take(in.byte, next);
            continue;
        }
        return;
    }
}

void BbcPeer::Expire(std::int64_t t) {
    switch (mState) {
    case State::Quiet:
        mState = State::Loop;
        Execute(t);
        return;
    case State::Block: {
        // A stall: the part that came is answered, and the rest of the block
        // is dropped as it comes, from where the stall left it; with all the
        // sectors' bytes in, only its end can still come.
        commands.push_back("DAMAGED");
        lastWriteCrc = Crc(mBlockRaw);
        Answer(std::to_string(lastWriteCrc) + "\r", t);
        mDropOwed = mOperands == 2 ? 3 : mOperands == 1 ? 2 : mEsc ? 1 : 0;
        mDropEnd = mDecodedInBlock == mBlockCount * 256;
        mState = State::Drop;
        mLastIn = t;
        return;
    }
    case State::Discard:
        lastWriteCrc = Crc(mBlockRaw);
        Answer(std::to_string(lastWriteCrc) + "\r", t);
        mState = State::Drop;
        mLastIn = t;
        return;
    case State::Drop:
        mState = State::Loop;
        return;
    case State::InStar:
        // The watchdog of *MOUNT: the drive never answered.
        mIn.clear();
        Error("Drive not ready (no answer in 5 s)", t);
        return;
    case State::Silence:
        mState = State::Loop;
        if (!mPendingError.empty()) Error(mPendingError, t);  // a * line far too long
        return;
    default:
        // A command or an echo cut short, ESC alone.
        mState = State::Loop;
        mPendingError.clear();
        return;
    }
}

void BbcPeer::Take(std::uint8_t byte, std::int64_t t) {
    const std::int64_t last = mLastIn;
    mLastIn = t;
    switch (mState) {
    case State::Loop:
        mHold = false;
        mFields.clear();
        mValue = 0;
        mDigits = 0;
        mSince = t;
        mLetter = static_cast<char>(byte);
        switch (byte) {
        case 'B': case 'S': mFieldsWanted = 1; mState = State::Fields; break;
        case 'A': case 'a': case 'c': mFieldsWanted = 4; mState = State::Fields; break;
        case '*': mText.clear(); mTextCount = 0; mState = State::Star; break;
        case 'Q': mState = State::Quiet; break;
        case ESC: mState = State::EscNext; break;
        case '-':
            // The echo of an error marker the program no longer waits for:
            // taken whole, it is passed over as the program passes it over.
            mPendingError.clear();
            mEchoed = 1;
            mState = State::Echo;
            break;
        default: break;  // passed over between commands
        }
        return;
    case State::EscNext:
        if (byte == 2) commands.push_back("ESC2");
        mState = State::Loop;
        return;
    case State::Fields:
        if (byte >= '0' && byte <= '9') {
            if (++mDigits < 9) mValue = mValue * 10 + (byte - '0');
            return;
        }
        if (byte != '\r' || mDigits > 8) {
            mState = State::Silence;
            return;
        }
        mFields.push_back(mValue);
        mValue = 0;
        mDigits = 0;
        if (static_cast<int>(mFields.size()) < mFieldsWanted) return;
        if (mLetter == 'B' && mFields[0] != 0) {
            mState = State::Loop;  // not the buffer-size question: passed over
            return;
        }
        if (mFieldsWanted == 4 && mFields[3] != (9 * mFields[0] + 3 * mFields[1] + 7 * mFields[2]) % 65521) {
            // A sector command whose check disagrees is refused as a damaged
            // one is: the line read to 0.5 s of silence, nothing answered.
            commands.push_back("BADCHECK");
            mState = State::Silence;
            return;
        }
        mSince = t;
        mState = State::Quiet;
        return;
    case State::Quiet:
        commands.push_back("DROPPED");
        mState = State::Silence;
        return;
    case State::Silence:
        return;
    case State::Star:
        if (byte == '\r') {
            mSince = t;
            mState = State::Quiet;
            return;
        }
        ++mTextCount;
        if (byte >= 32 && mTextCount <= kStarAll) mText.push_back(static_cast<char>(byte));
        if (mTextCount > kStarAll) {
            // Far too long: read to silence, then refused.
            commands.push_back("REFUSED");
            mState = State::Silence;
            mPendingError = "Line too long";
        }
        return;
    case State::Echo:
        (void)last;
        if (byte == static_cast<std::uint8_t>(kError[mEchoed])) {
            if (++mEchoed == kError.size()) {
                commands.push_back("ERROR-ECHO");
                mState = State::Loop;
                if (!mPendingError.empty()) Answer(mPendingError, t);
                mPendingError.clear();
            }
            return;
        }
        // Not the echo: the byte starts whatever comes next.
        mState = State::Loop;
        mPendingError.clear();
        Take(byte, t);
        return;
    case State::Block:
        BlockByte(byte, t);
        return;
    case State::Discard:
        mBlockRaw.push_back(byte);
        Follow(byte);
        return;
    case State::Drop:
        Follow(byte);
        return;
    case State::InStar:
    case State::Disc:
    case State::Quit:
        return;
    }
}

// A drive a * command names has no disc: one of emptyDrives, or drive 0
// while its disc is out.
bool BbcPeer::Empty(char drive) const {
    return drive && (emptyDrives.find(drive) != std::string::npos || (drive == '0' && !discIn));
}

// The command in hand as `commands` names it.
std::string BbcPeer::Named() const {
    switch (mLetter) {
    case 'Q': case 'B': return std::string(1, mLetter);
    case 'S': return "S" + std::to_string(mFields[0]);
    case '*': return "*" + mText;
    default:
        return std::string(1, mLetter) + std::to_string(mFields[0]) + "/" + std::to_string(mFields[1]) + "/" +
               std::to_string(mFields[2]);
    }
}

// The command in hand answered with an armed answer instead, not carried out.
bool BbcPeer::Instead(std::int64_t t) {
    if (!answerInstead) return false;
    const std::string text = *answerInstead;
    answerInstead.reset();
    if (mLetter != 'w') commands.push_back(Named());
    Answer(text, t);
    return true;
}

void BbcPeer::Execute(std::int64_t t) {
    if (onCommand && mLetter != 'Q') onCommand(Named());
    if (mLetter != 'Q' && Instead(t)) return;
    switch (mLetter) {
    case 'Q':
        commands.push_back("Q");
        mState = State::Quit;
        mIn.clear();
        return;
    case 'B':
        commands.push_back("B");
        Answer(std::to_string(bufferSize) + "\r", t);
        return;
    case 'S': {
        const long v = mFields[0];
        commands.push_back("S" + std::to_string(v));
        if (v != 19200 && v != 9600 && v != 4800 && v != 2400 && v != 1200) {
            // Not a speed: the receiver is back at the agreed speed at once.
            mFellBack = false;
            speed = agreedSpeed;
            return;
        }
        speed = agreedSpeed = static_cast<int>(v);
        mFellBack = false;
        speedsAnswered.push_back(speed);
        faults.replyDelayMs = std::max<std::int64_t>(faults.replyDelayMs, kSpeedAnswerMs);
        Answer(kReady + readyForm, t);
        return;
    }
    case '*':
        Star(t);
        return;
    default:
        SectorCall(t, false);
        return;
    }
}

void BbcPeer::Star(std::int64_t t, bool resumed) {
    std::size_t p = 0;
    while (p < mText.size() && (mText[p] == ' ' || mText[p] == '*')) ++p;
    const std::string text = mText.substr(p);  // the command itself
    if (!resumed) commands.push_back("*" + mText);
    if (text.size() > kStarLimit) {
        commands.back() = "REFUSED";
        Error("Line too long", t);
        return;
    }
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool mount = upper.rfind("MOUNT", 0) == 0;
    const std::size_t colon = text.find(':');
    const char drive = mount ? (text.find_first_of("0123456789") == std::string::npos ? '0' : text[text.find_first_of("0123456789")])
                             : (colon != std::string::npos && colon + 1 < text.size() ? text[colon + 1] : '\0');
    if (Empty(drive)) {
        mState = State::InStar;  // waits for a disc
        mWatchdog = mount && mountWatchdog;
        mSince = t;
        mStarDrive = drive;
        return;
    }
    if (upper == "FREE") Answer(freeText + kReady + readyForm, t);
    else if (text.find("ERR") != std::string::npos) Error("Bad command", t);
    else if (upper.rfind("FADFS", 0) == 0 || mount) Answer(kReady + readyForm, t);
    else if (starOutput.count(mText)) Answer(starOutput[mText] + kReady + readyForm, t);
    else Answer("Output of " + mText + "\n\r" + kReady + readyForm, t);
}

void BbcPeer::SectorCall(std::int64_t t, bool resumed) {
    const long drive = mFields[0], first = mFields[1], count = mFields[2];
    const std::string name = std::string(1, mLetter) + std::to_string(drive) + "/" + std::to_string(first) + "/" + std::to_string(count);
    if (!resumed && mLetter != 'w') {
        commands.push_back(name);
        if (count < 1 || count > bufferSize / 256 || drive > 7) {
            Answer(std::string{static_cast<char>(ESC), 2}, t);
            return;
        }
        if (mLetter == 'a') {
            Answer(kReady + readyForm, t);
            mState = State::Block;
            mEsc = false;
            mOperands = 0;
            mBlockRaw.clear();
            mDecodedInBlock = 0;
            mLastIn = mT;
            mBlockFirst = first;
            mBlockCount = count;
            return;
        }
    }
    if (!discIn) {
        // The sector call waits for a disc; what comes meanwhile waits unread.
        commands.back() += " (waits)";
        mState = State::Disc;
        return;
    }
    if (!resumed) mT = t + discCallMs;
    mState = State::Loop;
    t = mT;
    if (mLetter == 'A') {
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
        SendBytes(coded, t);
        Answer(std::to_string(crc) + "\r", t);
    } else if (mLetter == 'c') {
        if (faults.writeError) {
            faults.writeError = false;
            Answer(std::string{static_cast<char>(ESC), 2}, t);
        } else {
            Answer(std::to_string(Crc(Sectors(first, count))) + "\r", t);
        }
    } else {
        // The write of a block that decoded.
        if (Instead(t)) return;
        if (faults.writeError) {
            faults.writeError = false;
            Answer(std::string{static_cast<char>(ESC), 2}, t);
            return;
        }
        for (std::size_t i = 0; i < mWriteData.size() && i < static_cast<std::size_t>(mBlockCount) * 256; ++i) {
            const std::size_t at = static_cast<std::size_t>(mBlockFirst) * 256 + i;
            if (at < disc.size()) disc[at] = mWriteData[i];
        }
        std::uint16_t crc = lastWriteCrc;
        if (faults.wrongCrc) crc = static_cast<std::uint16_t>(crc + 1);
        faults.wrongCrc = false;
        Answer(std::to_string(crc) + "\r", t);
    }
}

void BbcPeer::Refuse(std::int64_t t, bool endSeen) {
    // A write block that did not decode: the rest of it is read to silence
    // and the CRC of all that came is the answer; then what still comes of
    // it is dropped until 190 ms of quiet after its end, or 1.9 s of quiet,
    // so nothing of it is ever read as a command.
    mState = State::Discard;
    mLastIn = t;
    mDropOwed = 0;
    mDropEnd = endSeen;
    commands.push_back("DAMAGED");
}

// The escape codes of a refused block's rest, followed: its end is an end
// code, or any code other than a run or an ESC byte (the abort included).
void BbcPeer::Follow(std::uint8_t byte) {
    if (mDropOwed == 0) {
        if (byte == ESC) mDropOwed = 1;
    } else if (mDropOwed == 1) {
        mDropOwed = byte == 0 ? 3 : 0;
        if (byte > 1) mDropEnd = true;
    } else {
        mDropOwed = mDropOwed == 3 ? 2 : 0;
    }
}

void BbcPeer::BlockByte(std::uint8_t byte, std::int64_t t) {
    mBlockRaw.push_back(byte);
    const std::int64_t room = mBlockCount * 256;
    if (mOperands > 0) {  // the count and value of ESC 0 n b
        if (--mOperands == 1) mDecodedInBlock += byte;
        if (mDecodedInBlock > room) {
            Refuse(t);
            mDropOwed = mOperands == 1 ? 2 : 0;  // the run's value is still to come
        }
        return;
    }
    if (!mEsc) {
        mEsc = byte == ESC;
        if (!mEsc && ++mDecodedInBlock > room) Refuse(t);
        return;
    }
    mEsc = false;
    if (byte == 0) {
        mOperands = 2;
        return;
    }
    if (byte == 1) {
        if (++mDecodedInBlock > room) Refuse(t);
        return;
    }
    if (byte == 2) {  // the abort sequence, or a damaged code: read to silence all the same
        commands.push_back("ESC2");
        Refuse(t);
        return;
    }
    // An end that comes before all the sectors: a code damaged into the end
    // code, with the rest of the block still to come.
    if (byte != 3 || mDecodedInBlock != room) {
        Refuse(t, byte == 3);
        return;
    }
    // The end of the block: decode it, then the disc writes it.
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
    mWriteData = data;
    mLetter = 'w';
    if (onCommand) onCommand(Named());
    SectorCall(t, false);
}

}  // namespace peer
