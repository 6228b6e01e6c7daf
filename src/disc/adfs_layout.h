// The ADFS old-map layout: every on-disc offset the system uses, in one place.
//
// Sectors are 256 bytes, numbered from 0 across the disc. Sector numbers and
// counts are 3-byte little-endian, addresses and lengths 4-byte little-endian.
// The free-space map fills sectors 0 and 1; the root directory "$" is the five
// sectors from sector 2; a directory holds at most 47 entries of 26 bytes.
#pragma once

#include <cstdint>

namespace adfs {

constexpr std::int64_t kSectorBytes = 256;

// Free-space map (disc byte offsets).
constexpr std::int64_t kMapStarts = 0;        // 3 bytes per run start
constexpr std::int64_t kMapTotal = 252;       // 3 bytes: total sectors of the disc
constexpr std::int64_t kMapChecksum0 = 255;   // checksum of bytes 0..254
constexpr std::int64_t kMapLengths = 256;     // 3 bytes per run length
constexpr std::int64_t kMapDiscId = 507;      // 2 bytes
constexpr std::int64_t kMapBootOption = 509;
constexpr std::int64_t kMapRunCount = 510;    // 3 x number of runs
constexpr std::int64_t kMapChecksum1 = 511;   // checksum of bytes 256..510
constexpr int kMaxRuns = 82;                  // an ADFS map holds at most 82 runs

// Directory (offsets from the directory's first byte).
constexpr std::int64_t kRootSector = 2;
constexpr std::int64_t kDirSectors = 5;
constexpr std::int64_t kDirBytes = 1280;
constexpr std::int64_t kDirSequence = 0;
constexpr std::int64_t kDirHugo1 = 1;
constexpr std::int64_t kDirEntries = 5;
constexpr std::int64_t kEntryBytes = 26;
constexpr int kMaxEntries = 47;
constexpr std::int64_t kDirOwnName = 1228;    // 10 bytes
constexpr std::int64_t kDirParent = 1238;     // 3 bytes
constexpr std::int64_t kDirTitle = 1241;      // 19 bytes
constexpr std::int64_t kDirSequenceCopy = 1274;
constexpr std::int64_t kDirHugo2 = 1275;
constexpr int kNameBytes = 10;
constexpr int kTitleBytes = 19;

// Directory entry (offsets from the entry's first byte).
constexpr std::int64_t kEntryName = 0;        // 10 bytes, bit 7 of 0..4 = attributes
constexpr std::int64_t kEntryLoad = 10;
constexpr std::int64_t kEntryExec = 14;
constexpr std::int64_t kEntryLength = 18;
constexpr std::int64_t kEntryStart = 22;      // 3 bytes
constexpr std::int64_t kEntrySequence = 25;

// Attribute bits: bit 7 of these name bytes.
constexpr int kAttrRead = 0;
constexpr int kAttrWrite = 1;
constexpr int kAttrLocked = 2;
constexpr int kAttrDirectory = 3;
constexpr int kAttrExecute = 4;

constexpr std::int64_t DirOffset(std::int64_t sector) { return sector * kSectorBytes; }
constexpr std::int64_t EntryOffset(std::int64_t sector, std::int64_t slot) {
    return sector * kSectorBytes + kDirEntries + kEntryBytes * slot;
}

}  // namespace adfs
