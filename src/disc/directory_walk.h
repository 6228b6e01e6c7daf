// A guarded walk of the directory tree of the open disc.
//
// The catalogue on a disc image is untrusted: an entry can point at its own
// directory or an ancestor, at a sector that holds no directory, or send the walk
// ever deeper. This walk ends on any bytes. It keeps the set of directory sectors
// it has entered and enters none twice, enters only directories with "Hugo" at
// both ends that lie inside the image (Module2::IsWalkableDirectory), and goes no
// deeper than a fixed bound. Every entry is still reported, with the reason a
// directory was not entered, so that callers that must refuse a damaged
// catalogue (compaction, recursive delete) can say why.
//
// The walk reads each directory once, whole, before it reports its entries; a
// visitor must not change the catalogue while the walk runs.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace adfs {

// How deep the walk goes below its starting directory. ADFS itself sets no limit;
// a real disc never comes near this one.
constexpr int kMaxWalkDepth = 128;

// Why a directory entry's directory is not entered.
enum class WalkSkip {
    kNone,            // entered (or the entry is a file)
    kNotADirectory,   // no "Hugo" at both ends, or not inside the image
    kAlreadyEntered,  // entered before: a cycle, or a directory listed twice
    kTooDeep,         // below kMaxWalkDepth
};

// One entry met by the walk.
struct WalkItem {
    std::int64_t holder = 0;             // start sector of the directory holding the entry
    int slot = 0;                        // its slot, 0 to 46
    std::string name;                    // bit 7 cleared, cut at the first CR, then NUL
    std::string path;                    // "$.GAMES.ELITE"
    std::array<std::uint8_t, 26> bytes{};  // the entry as read
    bool isDirectory = false;            // the D attribute
    std::int64_t start = 0;              // start sector
    std::uint32_t length = 0;            // length field
    int depth = 1;                       // 1 for the entries of the starting directory
    WalkSkip skip = WalkSkip::kNone;     // for a directory: whether it will be entered
};

enum class WalkStep {
    kContinue,  // go on (entering this directory when it can be entered)
    kSkip,      // go on, but do not enter this directory
    kStop,      // end the walk now
};

// Reports every entry below the directory at `start` depth first, in slot order:
// a directory's entry comes just before its contents. `startPath` is the path
// given to the starting directory ("$" for the root). Returns false when the
// visitor stopped the walk.
bool WalkTree(std::int64_t start, const std::string& startPath,
              const std::function<WalkStep(const WalkItem&)>& visit, int maxDepth = kMaxWalkDepth);

// How deep the directory at `sector` lies below "$": 0 for "$" itself and for a
// directory the walk from "$" does not reach, else the depth of its entry.
int DepthBelowRoot(std::int64_t sector);

// Sectors an object takes: 5 for a directory whatever its length field holds
// (&500 as the ROM writes it, 1 on older discs of this application), else its
// length rounded up to whole sectors: an empty file takes none.
std::int64_t ObjectSectors(bool isDirectory, std::uint32_t length);

}  // namespace adfs
