// Readers of the open disc's catalogue: names, titles, entry lookup, attribute
// letters and the free-space map copy. They change nothing on the disc and read
// every byte through Module1::DiscImg.
#pragma once

#include <cstdint>
#include <string>

namespace Module2 {

// The name held by entry slot `slot` of the directory at `sector` (0-10 chars).
std::string GetName(std::int64_t sector, std::int64_t slot);
// Slot of the entry named `name` (case ignored), or -1.
std::int64_t GetPos(std::int64_t sector, const std::string& name);
// Start sector of the entry named `name`, or -1.
std::int64_t GetSector(std::int64_t sector, const std::string& name);
// The directory's title, blanks stripped at both ends.
std::string GetTitle(std::int64_t sector);
// The directory's own name; "$" for an empty name at sector 2.
std::string GetDirName(std::int64_t sector);
// `text` repeated `count` times.
std::string MyString(std::int64_t count, const std::string& text);
// Copies the disc's free-space map into Module1::FreeSpaceMap/Len/Num. A map
// that announces more runs than the copy holds loads its first 83.
void GetFreeSpaceMap();

// Reads the 3-byte little-endian number at a disc offset.
std::int64_t Read24(std::int64_t offset);
// Reads the 4-byte little-endian number at a disc offset.
std::uint32_t Read32(std::int64_t offset);
// Stores the low `width` (1 to 4) bytes of `value` at a disc offset, low byte
// first, byte by byte through the disc's cache.
void WriteLE(std::int64_t offset, std::int64_t value, int width);

// True when the directory at `sector` starts with the marker "Hugo" (bytes 1
// to 4, compared as raw bytes): the test the readers make of a directory.
bool HasHugo(std::int64_t sector);

// True when the five sectors from `sector` carry "Hugo" at both ends and lie
// inside the disc: the test every walk of the tree makes before descending.
bool IsWalkableDirectory(std::int64_t sector);

}  // namespace Module2

namespace Module4 {
// Attribute letters of the entry at disc offset E, in the order E, D, L, W, R.
std::string FileAttr(std::int64_t entryOffset);
}  // namespace Module4

namespace Module6 {
// True when the directory at `sector` holds "Hugo" and lists a subdirectory.
bool DirectoryContainsDirectories(std::int64_t sector);
}  // namespace Module6
