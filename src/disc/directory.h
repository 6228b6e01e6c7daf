// An ADFS old-map directory as values: the directory's own fields and its
// entries, parsed from one read of its 1,280 bytes.
//
// Layout (offsets in disc/adfs_layout.h): byte 0 the sequence number, bytes 1-4
// "Hugo"; 47 entries of 26 bytes from byte 5, the list ending at the first entry
// whose name is empty; the directory's own name, parent sector and title near
// the end, "Hugo" again at bytes 1275-1278. An entry holds a 10-byte name whose
// first five bytes carry the attribute bits in bit 7, the load, exec and length
// addresses, the 3-byte start sector and the sequence number.
//
// Parsing trusts nothing: a directory without "Hugo" at both ends, or short of
// the disc's end, is still parsed (callers decide what to do with it) and says so
// in `hugoAtStart`, `hugoAtEnd` and `complete`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disc/adfs_layout.h"
#include "disc/sector_view.h"

namespace adfs {

// Attribute bits of Entry::attributes, one per name byte that carries it.
enum EntryAttribute : std::uint8_t {
    kRead = 1 << kAttrRead,
    kWrite = 1 << kAttrWrite,
    kLocked = 1 << kAttrLocked,
    kDirectory = 1 << kAttrDirectory,
    kExecute = 1 << kAttrExecute,
};

struct Entry {
    std::string name;               // bit 7 cleared, cut at the first CR, then NUL
    std::uint8_t attributes = 0;    // EntryAttribute bits
    std::uint32_t load = 0;
    std::uint32_t exec = 0;
    std::uint32_t length = 0;
    std::int64_t start = 0;         // start sector
    std::uint8_t sequence = 0;      // sequence number (BCD)
    std::int64_t holder = 0;        // start sector of the directory that lists it
    int slot = 0;                   // 0 to 46
    std::array<std::uint8_t, kEntryBytes> bytes{};  // the entry as read

    bool IsDirectory() const { return (attributes & kDirectory) != 0; }
    bool IsLocked() const { return (attributes & kLocked) != 0; }
    // Disc offset of the entry's first byte.
    std::int64_t Offset() const { return EntryOffset(holder, slot); }
};

struct Directory {
    std::int64_t sector = 0;        // its first sector
    std::uint8_t sequence = 0;      // byte 0
    std::string ownName;            // the name it gives itself (may be empty)
    std::string title;              // as stored: bit 7 cleared, cut at CR, then NUL
    std::int64_t parent = 0;        // parent's start sector
    int bootOption = 0;             // the disc's boot option; read for "$" only, else 0
    bool hugoAtStart = false;       // "Hugo" at bytes 1-4
    bool hugoAtEnd = false;         // "Hugo" at bytes 1275-1278
    bool complete = false;          // all 1,280 bytes lie inside the disc
    std::vector<Entry> entries;     // slot order, up to the first empty name

    // The test every walk of the tree makes before descending.
    bool IsWalkable() const { return hugoAtStart && hugoAtEnd && complete; }
    // Slot of the entry named `name` (case ignored), or -1.
    int Find(const std::string& name) const;
};

// Attribute letters of `attributes` (EntryAttribute bits) in the order E, D, L, W, R.
std::string AttributeLetters(std::uint8_t attributes);

// Parses a directory from `bytes` (normally 1,280; fewer read as zeros past the
// end). `complete` is set from the size of `bytes`.
Directory ParseDirectory(std::int64_t sector, std::span<const std::uint8_t> bytes);

// One entry from its 26 bytes.
Entry ParseEntry(std::span<const std::uint8_t> bytes, std::int64_t holder, int slot);

// Reads the directory at `sector` of the open disc in one read of its 1,280
// bytes (clipped to the disc, so `complete` tells whether it lay inside). No
// disc open: an empty, incomplete directory.
Directory ReadDirectory(std::int64_t sector);

// The entry in `slot` of the directory at `holder` as the disc holds it now,
// provided that slot still lists an entry named `name`: a row made from the
// entry names it by holder, slot and name, and a row whose entry has moved or
// gone since (a rename, a delete) names nothing.
std::optional<Entry> ReadListedEntry(std::int64_t holder, int slot, const std::string& name);

// How the main window's file list shows an entry, one text per column:
// FileName, Attr, Seq, Load, Exec, Size, Sector. A directory shows its start
// sector in Load as six hex digits and leaves the last three empty.
inline constexpr std::size_t kListColumns = 7;
std::array<std::string, kListColumns> ListTexts(const Entry& e);

}  // namespace adfs
