/*
 * Turns link data into wire form and back without touching the port: callers send the strings and
 * coded blocks built here and pass received bytes in. The CRC functions share one table, made at
 * compile time from the bitwise step. EncodeBlock and BlockDecoder are two halves of one escape
 * scheme; the decoder keeps its state between bytes, so a block can be fed as it arrives, while
 * DecodeBlock runs it over a block already in memory. The command builders end each field with
 * kCr, and the reply tests compare text against the link's markers.
 */
#include "link/link_protocol.h"

#include <array>
#include <limits>

namespace serial {

namespace {

constexpr std::uint16_t kPolynomial = 0x00AF;

// The high bit leaves first. From crc 0, value 1 gives 0x0100; seven shifts bring it to 0x8000,
// and the eighth drops that bit and XORs in the polynomial, leaving 0x00AF, which is therefore
// also kTable[1].
constexpr std::uint16_t BitwiseStep(std::uint16_t crc, std::uint8_t value) {
    crc = static_cast<std::uint16_t>(crc ^ (value << 8));
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ kPolynomial : crc << 1);
    return crc;
}

// The step of each high byte, so that a byte costs one look-up.
constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = BitwiseStep(static_cast<std::uint16_t>(i << 8), 0);
    return table;
}
constexpr std::array<std::uint16_t, 256> kTable = MakeTable();

inline std::uint16_t Step(std::uint16_t crc, std::uint8_t value) {
    // Gives the same result as BitwiseStep: the low byte only moves up eight places, so the
    // polynomial's effect depends on the high byte XOR value alone.
    return static_cast<std::uint16_t>((crc << 8) ^ kTable[((crc >> 8) ^ value) & 0xFF]);
}

// The whole reply must be the marker plus nothing, CR, or LF CR; CR LF or further text fails.
// Testing the prefix first also keeps the second substr within range for a reply shorter than the
// marker.
bool IsMarkerWithEnding(std::string_view reply, std::string_view marker) {
    if (reply.substr(0, marker.size()) != marker) return false;
    const std::string_view rest = reply.substr(marker.size());
    return rest.empty() || rest == "\r" || rest == "\n\r";
}

// Stricter than IsMarkerWithEnding: a bare marker without its line end does not count.
bool IsMarkerWithLineEnd(std::string_view reply, std::string_view marker) {
    if (reply.substr(0, marker.size()) != marker) return false;
    const std::string_view rest = reply.substr(marker.size());
    return rest == "\r" || rest == "\n\r";
}

}  // namespace

// --- link CRC ------------------------------------------------------------------

void ADFSCalcCrc(int& crc, int value) {
    crc = Step(static_cast<std::uint16_t>(crc & 0xFFFF), static_cast<std::uint8_t>(value & 0xFF));
}

// Pass an earlier result as crc to continue over data held in several pieces.
std::uint16_t LinkCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc) {
    for (std::uint8_t b : bytes) crc = Step(crc, b);
    return crc;
}

std::uint16_t LinkCrc(std::string_view bytes, std::uint16_t crc) {
    for (char c : bytes) crc = Step(crc, static_cast<std::uint8_t>(c));
    return crc;
}

// --- block coding --------------------------------------------------------------

std::size_t MaxCodedSize(std::size_t dataSize) { return (dataSize * 7 + 3) / 4 + 2; }

std::vector<std::uint8_t> EncodeBlock(std::span<const std::uint8_t> data) {
    // The loop below writes through a raw pointer with no bounds check, so this size must cover
    // the worst case: three kEsc bytes and one other, repeated, turn 4 bytes into 7. The last 2
    // bytes are for the end code.
    std::vector<std::uint8_t> out(MaxCodedSize(data.size()));
    std::uint8_t* o = out.data();
    const std::uint8_t* p = data.data();
    const std::uint8_t* const end = p + data.size();
    while (p < end) {
        const std::uint8_t a = *p;
        const std::uint8_t* q = p + 1;
        // A run stops at 255 because its length is sent in one byte; a longer one continues as a
        // new run.
        const std::uint8_t* const limit = (end - p > 255) ? p + 255 : end;
        while (q < limit && *q == a) ++q;
        const auto run = static_cast<int>(q - p);
        // The coded form takes four bytes whatever the length, so shorter runs of ordinary bytes
        // go out as they are.
        if (run >= 4) {
            o[0] = kEsc;
            o[1] = 0;
            o[2] = static_cast<std::uint8_t>(run);
            o[3] = a;
            o += 4;
        } else if (a == kEsc) {
            for (int i = 0; i < run; ++i) {
                o[0] = kEsc;
                o[1] = 1;
                o += 2;
            }
        } else {
            for (int i = 0; i < run; ++i) *o++ = a;
        }
        p = q;
    }
    *o++ = kEsc;
    *o++ = 3;
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

// mDecoded counts bytes beyond mLimit too, though they are not stored: an overlong block never
// writes past the output, and its true length is still there for the check at the end code.
void BlockDecoder::Store(std::uint8_t byte, std::int64_t times) {
    if (mDecoded < mLimit) {
        const std::int64_t stored = std::min(times, mLimit - mDecoded);
        std::fill_n(mOut.begin() + mDecoded, stored, byte);
    }
    mDecoded += times;
}

BlockDecoder::Step BlockDecoder::Feed(std::uint8_t byte) {
    switch (mState) {
    case State::Data:
        if (byte == kEsc) {
            mState = State::Code;
        } else {
            if (mDecoded < mLimit) mOut[static_cast<std::size_t>(mDecoded)] = byte;
            ++mDecoded;
        }
        return Step::More;
    case State::Code:
        // Set before the code is looked at, so that only code 0, which needs a count and a value,
        // leads elsewhere. For example kEsc 0 5 65 stores 65 five times.
        mState = State::Data;
        switch (byte) {
        case 0: mState = State::Count; return Step::More;
        case 1: Store(kEsc, 1); return Step::More;
        case 2: return Step::ReadError;
        // The length can only be judged here, once the sender says the block is over.
        case 3: return mDecoded == mExpected ? Step::Complete : Step::BadLength;
        default: return Step::BadEscape;
        }
    case State::Count:
        mCount = byte;
        mState = State::Value;
        return Step::More;
    case State::Value:
        mState = State::Data;
        Store(byte, mCount);
        return Step::More;
    }
    return Step::More;
}

int ResultOf(BlockDecoder::Step step) {
    switch (step) {
    case BlockDecoder::Step::Complete: return kBlockOk;
    case BlockDecoder::Step::ReadError: return kBlockReadError;
    case BlockDecoder::Step::BadEscape: return kBlockBadEscape;
    case BlockDecoder::Step::BadLength: return kBlockBadLength;
    case BlockDecoder::Step::More: break;
    }
    // More means the bytes ran out before an end code, which counts as a timeout.
    return kBlockTimeout;
}

// Stops at the first final step; bytes of coded after it are ignored.
int DecodeBlock(std::span<const std::uint8_t> coded, std::span<std::uint8_t> out) {
    BlockDecoder decoder(out);
    for (std::uint8_t b : coded) {
        const BlockDecoder::Step step = decoder.Feed(b);
        if (step != BlockDecoder::Step::More) return ResultOf(step);
    }
    return kBlockTimeout;
}

// --- commands ------------------------------------------------------------------

std::string SpeedCommand(int baud) { return " S" + std::to_string(baud) + kCr; }

std::string BufferSizeCommand() { return std::string("B") + kCr; }

// The text goes in unchanged, so a CR within it would end the command early;
// ConsoleSession::SendCommand refuses such lines beforehand.
std::string StarCommand(std::string_view text) {
    std::string command("*");
    command.append(text);
    command.push_back(kCr);
    return command;
}

std::int64_t SectorCommandCheck(std::int64_t drive, std::int64_t first, std::int64_t count) {
    constexpr std::int64_t kModulus = 65521;
    // Each operand is reduced before it is multiplied, so large values cannot overflow. The
    // differing weights make swapped fields show: drive 0, first 10, count 2 gives 44, but first
    // 2, count 10 gives 76.
    return (9 * (drive % kModulus) + 3 * (first % kModulus) + 7 * (count % kModulus)) % kModulus;
}

std::string SectorCommand(char letter, std::int64_t drive, std::int64_t first, std::int64_t count) {
    std::string command(1, letter);
    command += std::to_string(drive) + kCr + std::to_string(first) + kCr + std::to_string(count) + kCr +
               std::to_string(SectorCommandCheck(drive, first, count)) + kCr;
    return command;
}

std::string ReadCommand(std::int64_t drive, std::int64_t first, std::int64_t count) {
    return SectorCommand('A', drive, first, count);
}
std::string WriteCommand(std::int64_t drive, std::int64_t first, std::int64_t count) {
    return SectorCommand('a', drive, first, count);
}
std::string CheckCommand(std::int64_t drive, std::int64_t first, std::int64_t count) {
    return SectorCommand('c', drive, first, count);
}

// The wait grows with the command's length, by kBbcCharReadMs a character.
int FenceAfterCommandMs(std::string_view command) {
    return kFenceAfterCommandMs + kBbcCharReadMs * static_cast<int>(command.size());
}

// --- replies -------------------------------------------------------------------

bool IsReadyReply(std::string_view reply) { return IsMarkerWithEnding(reply, kReadyMarker); }

// Also accepts the marker without its first character, in case that was lost on the line.
bool IsConsoleReadyReply(std::string_view reply) {
    return IsMarkerWithEnding(reply, kReadyMarker) || IsMarkerWithEnding(reply, kReadyMarker.substr(1));
}

bool IsConsoleErrorReply(std::string_view reply) {
    return IsMarkerWithLineEnd(reply, kErrorMarker) || IsMarkerWithLineEnd(reply, kErrorMarker.substr(1));
}

bool IsErrorMarkerIn(std::string_view bytes) {
    // The first hyphen may be lost, as in the other replies.
    return bytes.find(kErrorMarker.substr(1)) != std::string_view::npos;
}

bool IsEsc2Reply(std::string_view reply) {
    return reply.size() >= 2 && static_cast<std::uint8_t>(reply[0]) == kEsc && reply[1] == 2;
}

// Stops at the first non-digit, so "12" and a CR gives 12. A reply with no leading digit gives 0,
// the same as a real zero.
std::int64_t LeadingNumber(std::string_view reply) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (char c : reply) {
        if (c < '0' || c > '9') break;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined; a number too large is
        // returned as the maximum.
        if (value > (kMax - digit) / 10) return kMax;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace serial
