// The plan shared by both disc transfers: the link's buffer size and free
// space replies, the BBC disc's free-space map (the old map of sectors 0 and
// 1), the used areas of a data image, the image kinds and where each sector
// lies in an image file. Pure functions; nothing here touches the link.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// Transfer mode: 0 moves every sector of the disc; any other value only the
// used areas.
inline constexpr std::int64_t kDiscImage = 0;
inline constexpr std::int64_t kDataImage = 1;

// Sectors per chunk from the reply to "B": the leading number of bytes divided
// by 256. A reply outside 256 to 65535 bytes (the BBC's address space), or an
// empty one, is refused.
std::optional<int> BufferSectors(std::string_view reply);
// True when the reply is one the transfer program can give: its buffer size in
// decimal digits and CR, the size a power-of-two number of sectors from 1 to
// 32 (the program holds 8192 bytes, what the room MODE 7 leaves allows it).
// Anything else came damaged off the line ("9192" for "8192" is one bit) and
// would make chunks the BBC refuses.
bool IsProgramBufferReply(std::string_view reply);

// Free + used sectors from the reply to "*FREE": six hex digits of free
// sectors, then after the first CR six hex digits of used ones. Refused when
// the reply has no CR or either field is not six hex digits.
std::optional<std::int64_t> DriveSize(std::string_view reply);

// A sector range [first, end).
struct Area {
    std::int64_t first = 0;
    std::int64_t end = 0;
    std::int64_t Length() const { return end - first; }
};

// The free-space map as the transfers read it.
struct FreeSpaceMap {
    std::int64_t discSize = 0;
    std::vector<std::int64_t> start;   // free runs, sentinel included once added
    std::vector<std::int64_t> length;
    std::int64_t freeTotal = 0;
    std::int64_t usedTotal = 0;
    int runsRead = 0;                   // runs of the map, without the sentinel
};

// Old maps hold at most 82 runs; a disc smaller than its own map and root is
// no ADFS disc.
inline constexpr int kMaxRuns = 82;
inline constexpr std::int64_t kMinDiscSectors = 7;

// Interprets the 512 bytes of sectors 0 and 1 (bytes the caller lacks count as
// zero). Refused when the count byte announces more than 82 runs or the disc
// size is below 7 sectors.
std::optional<FreeSpaceMap> ReadFreeSpaceMap(std::span<const std::uint8_t> bytes);

// The trace lines of the map, each ending in CR: "Address : Length", a line
// per run read, then "Size : ", "Free : " and "Used : ".
std::vector<std::string> MapTraceLines(const FreeSpaceMap& map);

// The areas a transfer moves, in order, clipped to [0, disc size); areas that
// are empty after clipping (or were of negative length) are left out.
std::vector<Area> PlanAreas(const FreeSpaceMap& map, std::int64_t mode);
// Sectors the transfer means to move: the disc size for a disc image, the used
// total for a data image.
std::int64_t SectorsPlanned(const FreeSpaceMap& map, std::int64_t mode);

enum class ImageKind { Adf, Adl, Dat };
// The receive picks the kind from the disc size: 640 or 1280 sectors .adf,
// 2560 .adl, anything else .dat.
ImageKind KindForDiscSize(std::int64_t discSize);
// The send picks it from the last four characters of the name, any case:
// ".ADF", ".ADL" or ".DAT"; anything else is refused.
std::optional<ImageKind> KindForFileName(std::string_view fileName);
// Byte offset of logical sector s in an image file of that kind: sector order,
// or for .adl side 0 track k at file track 2k and side 1 track k at 2k + 1.
std::int64_t SectorFilePosition(ImageKind kind, std::int64_t sector);

// Six upper-case hex digits with leading zeros (the last six of longer ones).
std::string Hex6(std::int64_t value);

}  // namespace transfer
