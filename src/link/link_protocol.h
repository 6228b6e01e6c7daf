// The bytes spoken between this program and the transfer program running on
// the BBC Micro: commands, the two markers, the coding of sector blocks and
// the 16-bit check value. Pure functions; nothing here touches a port.
//
// Framing is 8 data bits, no parity, 1 stop bit. Every character of a command
// or reply is one byte; replies are handled as std::string holding raw bytes
// (0 to 255, no character set). Numbers travel as decimal digits without sign,
// blank or leading zeros.
//
// Coded block: any byte other than ESC (27) stands for itself; ESC 0 n b is n
// copies of b (n = 0 adds nothing); ESC 1 is one byte 27; ESC 2 ends the block
// with a read error on the BBC; ESC 3 ends the block; any other code is invalid.
//
// Link CRC: polynomial 0x00AF (x^16 + x^7 + x^5 + x^3 + x^2 + x + 1), most
// significant bit first, initial value 0, no reflection, no final XOR.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace serial {

inline constexpr std::uint8_t kEsc = 27;
inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';

// The transfer program's "ready" and "error" markers.
inline constexpr std::string_view kReadyMarker = "-----BBC-----PC-----";
inline constexpr std::string_view kErrorMarker = "-----BBCerror1-----PC-----";
// Sent to stop the BBC side in the middle of an exchange; no CR.
inline constexpr std::string_view kAbortSequence{"\x1b\x02", 2};
// Sent as the program closes with the port open; no CR, never paced or traced.
inline constexpr std::string_view kQuitCommand = "Q";

// Link speeds, in baud.
inline constexpr int kFullSpeed = 19200;    // commands go out whole at this speed
inline constexpr int kTypingSpeed = 1200;   // the speed command and program typing

// Time limits and pauses, in milliseconds, and the reply limits.
inline constexpr int kFirstByteMs = 10000;      // a reply must begin within this
inline constexpr int kReplyGapMs = 200;         // silence that ends a reply
inline constexpr int kBlockByteMs = 30000;      // between data bytes of a coded block
inline constexpr int kEscapeOperandMs = 2000;   // code and operands after an ESC
inline constexpr int kSpeedSettleMs = 500;      // after the speed command
inline constexpr int kCharPaceMs = 10;          // after each command character below full speed
inline constexpr int kFenceAfterCommandMs = 60;  // a command's quiet on the BBC (30 ms) before the fence follows
inline constexpr int kBbcCharReadMs = 15;  // the BBC reads a command at BASIC's pace: up to this per character (a Model B)
inline constexpr int kBlockBytePauseMs = 1;     // after each byte of a coded block written
inline constexpr int kBlockStallMs = 1000;      // a block write stalled this long is not continued (the BBC's limit is 3 s)
inline constexpr int kDrainSilenceMs = 2000;    // a drain ends after this much silence (its other limits: DrainLimitsAt)
inline constexpr int kReplyLimitMs = 30000;     // a reply is cut this long after its first byte
inline constexpr std::int64_t kLateAnswerMs = 180000;  // an owed answer is awaited this long: a disc out and back
inline constexpr int kMaxReply = 65535;         // longest reply read as one
inline constexpr int kConnectReplyMax = 64;     // the reply to the speed command: a ready marker and its line end
inline constexpr int kConsolePiece = 1024;      // the console reads its output in pieces of this
// The longest * command text the BBC program takes after its command letter
// (it refuses a longer line whole), and so the longest console line: the
// console's text after the letter is "*" and the line.
inline constexpr std::size_t kMaxStarText = 200;
inline constexpr std::size_t kMaxConsoleLine = kMaxStarText - 1;

// The largest block an answer holds: the program's buffer, 32 sectors (the
// room MODE 7 leaves it), and so the largest chunk a transfer asks for.
inline constexpr std::int64_t kLargestBlockBytes = 8192;

// Result codes of the sector block functions.
inline constexpr int kBlockOk = -1;           // arrived whole (and for a read, the CRC matched)
inline constexpr int kBlockTimeout = 0;       // time-out, user abort or no CRC reply
inline constexpr int kBlockReadError = 1;     // ESC 2 in the block
inline constexpr int kBlockBadEscape = 3;     // an invalid escape code
inline constexpr int kBlockBadLength = 4;     // decoded to the wrong length
inline constexpr int kBlockCrcMismatch = 5;   // the BBC's CRC differs
inline constexpr int kBlockInDoubt = 6;       // more came than the answer asked for: whose it was is unknown

// --- link CRC ------------------------------------------------------------------

// One step of the link CRC for one byte value (0 to 255); crc keeps 16 bits.
void ADFSCalcCrc(int& crc, int value);
// The link CRC of bytes, continuing from crc.
std::uint16_t LinkCrc(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0);
std::uint16_t LinkCrc(std::string_view bytes, std::uint16_t crc = 0);

// --- block coding --------------------------------------------------------------

// The coded block of data: runs of 4 to 255 equal bytes as ESC 0 n b, shorter
// runs byte by byte with 27 as ESC 1, then the end code ESC 3. Runs continue
// across sector boundaries. The result is never larger than
// MaxCodedSize(data.size()).
std::vector<std::uint8_t> EncodeBlock(std::span<const std::uint8_t> data);
// Worst case of EncodeBlock: seven bytes for every four (27 27 27 x), plus ESC 3.
std::size_t MaxCodedSize(std::size_t dataSize);

// Decodes a coded block byte by byte into a buffer the caller owns; bytes past
// its end are counted but not stored.
class BlockDecoder {
public:
    enum class Step {
        More,        // feed the next byte
        Complete,    // ESC 3 with exactly the buffer's size decoded
        ReadError,   // ESC 2
        BadEscape,   // ESC followed by a code other than 0 to 3
        BadLength,   // ESC 3 with another length decoded (see Decoded())
    };

    // Decodes into out; the block must decode to exactly `expected` bytes (by
    // default out's size), of which those that fit in out are stored.
    explicit BlockDecoder(std::span<std::uint8_t> out) : BlockDecoder(out, static_cast<std::int64_t>(out.size())) {}
    BlockDecoder(std::span<std::uint8_t> out, std::int64_t expected)
        : mOut(out), mExpected(expected), mLimit(std::min(expected, static_cast<std::int64_t>(out.size()))) {}

    Step Feed(std::uint8_t byte);
    // True while the next byte belongs to an escape (its code, count or value).
    bool InsideEscape() const { return mState != State::Data; }
    // Bytes decoded so far, stored or not.
    std::int64_t Decoded() const { return mDecoded; }

private:
    enum class State { Data, Code, Count, Value };
    void Store(std::uint8_t byte, std::int64_t times);

    std::span<std::uint8_t> mOut;
    std::int64_t mExpected = 0;
    std::int64_t mLimit = 0;  // bytes stored at most
    State mState = State::Data;
    std::uint8_t mCount = 0;
    std::int64_t mDecoded = 0;
};

// Decodes a whole coded block held in memory into out; the result code as the
// block functions give it (kBlockOk, kBlockReadError, kBlockBadEscape,
// kBlockBadLength, or kBlockTimeout when the bytes end before the block does).
int DecodeBlock(std::span<const std::uint8_t> coded, std::span<std::uint8_t> out);

// The result code of a decoder step that ends a block; kBlockTimeout for More.
int ResultOf(BlockDecoder::Step step);

// --- line time and the drain's limits -------------------------------------------

// The bytes of the longest answer the BBC can send: the largest block coded at
// its worst and its CRC reply ("65535" CR).
inline std::int64_t LongestAnswerBytes() {
    return static_cast<std::int64_t>(MaxCodedSize(static_cast<std::size_t>(kLargestBlockBytes))) + 6;
}
// Milliseconds that bytes take on the line at a speed (ten bits a byte),
// rounded up.
inline std::int64_t LineMs(std::int64_t bytes, int baud) {
    const std::int64_t bits = std::max<std::int64_t>(bytes, 0) * 10 * 1000;
    const std::int64_t b = std::max(baud, 1);
    return (bits + b - 1) / b;
}
// How long a drain may run, and how many bytes it may discard, before it gives
// the line up as babbling (a BBC at the wrong speed, a peer gone mad).
struct DrainLimits {
    std::int64_t ms = 0;
    std::int64_t bytes = 0;
};
// The drain's limits where the BBC may be sending an answer of up to
// owedBytes at sentAt baud and the port reads the line at readAt: long enough
// for all of it to go by and the drain's silence after it (the rest of a
// 32-sector block at 1200 baud takes up to two minutes), and never less than
// 30 s and 65,536 bytes. The bytes are at least what the line carries to the
// port in the time, so that a paced line, garbage at any speed included,
// ends by the time, and a flood without pace by the bytes: a slow line read
// at a faster speed gives more bytes, not fewer (a frame for every frame
// time of the port's in its long low bits).
inline DrainLimits DrainLimitsAt(int sentAt, int readAt, std::int64_t owedBytes = LongestAnswerBytes()) {
    constexpr std::int64_t kLeastMs = 30000, kLeastBytes = 65536;
    const std::int64_t ms = std::max(kLeastMs, LineMs(owedBytes, sentAt) + kDrainSilenceMs);
    const std::int64_t carried = (ms * std::max(readAt, 1) + 9999) / 10000;
    return {ms, std::max(kLeastBytes, carried)};
}
// The same where the BBC sends at the speed the port reads at.
inline DrainLimits DrainLimitsAt(int baud, std::int64_t owedBytes = LongestAnswerBytes()) {
    return DrainLimitsAt(baud, baud, owedBytes);
}

// --- commands ------------------------------------------------------------------

// " S" + speed + CR.
std::string SpeedCommand(int baud);
// "B" + CR.
std::string BufferSizeCommand();
// "*" + text + CR.
std::string StarCommand(std::string_view text);
// letter + drive + CR + first + CR + count + CR + check + CR; the read, write
// and check commands are letters 'A', 'a' and 'c'. The check is
// SectorCommandCheck of the three numbers: the BBC obeys a sector command only
// when it agrees, so a digit changed on the line (a flipped bit) makes it
// refuse the command, as it refuses a damaged one, instead of reading or
// writing other sectors and answering as if for these.
std::string SectorCommand(char letter, std::int64_t drive, std::int64_t first, std::int64_t count);
// (9 * drive + 3 * first + 7 * count) MOD 65521. The modulus is prime, so one
// changed digit (a field moved by a multiple of a power of ten below 10^8)
// always changes the check or leaves it disagreeing. The drive's weight keeps
// two flips apart too: a flipped bit of a digit moves its field by 1, 2, 4 or
// 8 times a power of ten, and with a weight of 1 the same bit flipped in the
// drive and in the check's last digit made a command for another drive that
// agreed; no such move of the drive times 9 is the move of a single check
// digit. 9 * 99999999 + 3 * 99999999 + 7 * 99999999 still fits the program's
// 32-bit integers.
std::int64_t SectorCommandCheck(std::int64_t drive, std::int64_t first, std::int64_t count);
std::string ReadCommand(std::int64_t drive, std::int64_t first, std::int64_t count);
std::string WriteCommand(std::int64_t drive, std::int64_t first, std::int64_t count);
std::string CheckCommand(std::int64_t drive, std::int64_t first, std::int64_t count);

// How long after sending a command the fence may follow it: the BBC reads
// the command a character at a time (kBbcCharReadMs each), and its quiet
// starts only then. A fence sooner falls inside the quiet and the command is
// dropped with it (a 16-character check on a Model B needs some 240 ms).
int FenceAfterCommandMs(std::string_view command);

// --- replies -------------------------------------------------------------------

// The whole reply is the ready marker, the marker + CR, or the marker + LF CR
// (what the handshake, "*FADFS", "*MOUNT" and the write command accept).
bool IsReadyReply(std::string_view reply);
// The console's handshake also takes those three forms without the marker's
// first hyphen.
bool IsConsoleReadyReply(std::string_view reply);
// The whole reply is the error marker + CR or + LF CR, with or without its
// first hyphen; the bare marker without a line end is not an error reply.
bool IsConsoleErrorReply(std::string_view reply);
// The error marker (with or without its first hyphen) is somewhere in bytes.
bool IsErrorMarkerIn(std::string_view bytes);
// The reply starts with ESC 2: the BBC could not read or write the sectors.
bool IsEsc2Reply(std::string_view reply);
// The decimal number at the start of a reply (0 when it starts with no digit),
// saturating at INT64_MAX however many digits follow.
std::int64_t LeadingNumber(std::string_view reply);

}  // namespace serial
