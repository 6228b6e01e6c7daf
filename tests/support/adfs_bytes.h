// Little helpers over raw ADFS bytes, shared by the image builder and the catalogue checker.
//
// Deliberately written without the application's own readers, so that tests comparing the
// two catch mistakes on either side. Everything here is plain arithmetic on byte arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

// Sector size and the fixed places of the old-map layout.
inline constexpr std::int64_t kSectorBytes = 256;
inline constexpr std::int64_t kRootSector = 2;
inline constexpr std::int64_t kFirstDataSector = 7;
inline constexpr std::int64_t kDirectorySectors = 5;
inline constexpr int kMaxEntries = 47;
inline constexpr int kEntryBytes = 26;

// Offsets inside the map sectors (disc bytes 0-511).
inline constexpr std::int64_t kMapTotal = 252;
inline constexpr std::int64_t kMapChecksum0 = 255;
inline constexpr std::int64_t kMapLengths = 256;
inline constexpr std::int64_t kMapBootOption = 509;
inline constexpr std::int64_t kMapRunCount = 510;
inline constexpr std::int64_t kMapChecksum1 = 511;

// Offsets inside a 1280-byte directory.
inline constexpr std::int64_t kDirSequence = 0;
inline constexpr std::int64_t kDirHugo1 = 1;
inline constexpr std::int64_t kDirFirstEntry = 5;
inline constexpr std::int64_t kDirOwnName = 1228;
inline constexpr std::int64_t kDirParent = 1238;
inline constexpr std::int64_t kDirTitle = 1241;
inline constexpr std::int64_t kDirSequenceCopy = 1274;
inline constexpr std::int64_t kDirHugo2 = 1275;

// Offsets inside a 26-byte entry.
inline constexpr std::int64_t kEntLoad = 10;
inline constexpr std::int64_t kEntExec = 14;
inline constexpr std::int64_t kEntLength = 18;
inline constexpr std::int64_t kEntStart = 22;
inline constexpr std::int64_t kEntSequence = 25;

// Attribute bits: bit 7 of name byte 0 (R), 1 (W), 2 (L), 3 (D), 4 (E).
inline constexpr int kAttrByteR = 0, kAttrByteW = 1, kAttrByteL = 2, kAttrByteD = 3, kAttrByteE = 4;

// The map checksum of the 255 bytes at `bytes` (bytes[255] is never read): start at 255 and
// add the bytes from the last to the first, each addition carrying into the next.
inline std::uint8_t MapChecksum(const std::uint8_t* bytes) {
    unsigned sum = 255, carry = 0;
    for (int n = 254; n >= 0; --n) {
        sum += bytes[n] + carry;
        carry = sum >> 8;
        sum &= 0xFF;
    }
    return static_cast<std::uint8_t>(sum);
}

// Little-endian unsigned number of `width` bytes (1 to 4) at `p`.
inline std::uint32_t GetLE(const std::uint8_t* p, int width) {
    std::uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A name or title as readers show it: low 7 bits, cut at the first CR, then at the first NUL.
inline std::string ReadName(const std::uint8_t* p, int width) {
    std::string s;
    for (int i = 0; i < width; ++i) {
        const char c = static_cast<char>(p[i] & 0x7F);
        if (c == '\r' || c == '\0') break;
        s += c;
    }
    return s;
}

// Upper-cases ASCII letters only: names compare letter case ignored, by character code.
inline std::string UpperName(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Sectors taken by a file of `length` bytes: whole sectors rounded up; an empty file takes
// none, as the ROM's *SAVE leaves it.
inline std::int64_t FileSectors(std::uint32_t length) {
    return (static_cast<std::int64_t>(length) + kSectorBytes - 1) / kSectorBytes;
}

}  // namespace testsupport
