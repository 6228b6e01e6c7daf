// Compaction: all free space of the open disc gathered into one run after the
// last object.
//
// Every object keeps its order on the disc and moves down to the first sector not
// yet used; its entry, and for a directory the parent field of each directory
// inside it, follow it. A damaged catalogue (an object outside sectors 7 to the
// total, objects that overlap, a directory without "Hugo" at both ends, a
// directory entered twice or nested too deep) is refused before anything moves,
// with a message that names the first offending object.
//
// Sectors held across an operation that may compact the disc (a delete, a
// recursive delete, a multi-row delete, a replacing import) go into
// TrackedSector handles: each compaction moves every live handle that names an
// object's first sector to that object's new first sector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc/module1.h"

namespace Module6 {

// One object of the disc during a compaction.
struct FileData {
    std::string FileName;        // the entry's name (the root's own name for record 0)
    std::int64_t FileType = 0;   // 0 directory, 1 file
    std::int64_t DirSector = 0;  // the directory in which the walk found the entry
    std::int64_t FileSector = 0; // first sector
    std::int64_t NumSector = 0;  // sectors taken: 5 for a directory
    int Slot = -1;               // the entry's slot in DirSector (-1 for the root)
    std::string Path;            // "$.GAMES.ELITE"
};

// The records of the last listing; FileCnt of them are in use.
inline std::vector<FileData> FileList;
inline std::int64_t FileCnt = 0;
// Module1::ResetAll empties the records too.
inline const bool kFileListResetRegistered = Module1::AddResetter([] {
    FileList.clear();
    FileCnt = 0;
});

// Appends a record for the directory at `directory` and, depth first in slot
// order, for everything below it (a guarded walk: directories without "Hugo",
// entered before or too deep are listed but not entered).
void BuildFileList(std::int64_t directory);

// Why the catalogue cannot be compacted, as the message the compaction shows; or
// nothing when it can. The entry in slot `exceptSlot` of the directory at
// `exceptHolder` is left out, as if already deleted.
std::optional<std::string> CompactionRefusal(std::int64_t exceptHolder = -1, int exceptSlot = -1);

// Compacts the disc. Shows "Compacting Disc" on the status line, which stays there
// for the caller to replace. Returns false when the catalogue was refused (its
// message shown, nothing moved).
bool Compact();

// How many compactions have run to their end since the program started.
std::uint64_t CompactionCount();

// A sector that follows its object through compactions. Single-threaded, like
// the rest of the core.
class TrackedSector {
public:
    explicit TrackedSector(std::int64_t sector = -1);
    TrackedSector(const TrackedSector& other);
    TrackedSector& operator=(const TrackedSector& other);
    ~TrackedSector();

    std::int64_t get() const { return mSector; }
    void set(std::int64_t sector) { mSector = sector; }

private:
    friend void RelocateTrackedSectors(const std::vector<std::pair<std::int64_t, std::int64_t>>& moves);
    void Link();
    void Unlink();

    std::int64_t mSector;
    TrackedSector* mPrev = nullptr;
    TrackedSector* mNext = nullptr;
};

// Moves every live handle by the (old first sector, new first sector) pairs,
// sorted by old sector.
void RelocateTrackedSectors(const std::vector<std::pair<std::int64_t, std::int64_t>>& moves);

}  // namespace Module6
