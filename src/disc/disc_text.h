// Text operations on the open disc: hex fields, the map checksum, the free-space
// summary and host file names for exported objects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace Module3 {

// Little-endian fields as upper-case hex, most significant byte first.
std::string Get4Hex(std::int64_t offset);
std::string Get3Hex(std::int64_t offset);
std::string Get1Hex(std::int64_t offset);

// The map checksum of the 255 bytes from `offset` (0 or 256).
std::int64_t CalcCRC(std::int64_t offset);

// Free and used bytes of the disc, as the status line shows them.
std::string FreeSpaceText();
// Puts FreeSpaceText() on the status line.
void ShowFree();

// Makes the current disc a blank ADFS disc of tracks x heads x sectors. A
// geometry with no free sector, past 24-bit sector numbers or (for a floppy)
// larger than 2,560 sectors is refused: false, and nothing changes.
bool NewDisc(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads,
             std::int64_t sectors, std::int64_t discType);
// Writes the free-space map and the empty root "$" of a blank disc of `total`
// sectors through the byte setter, in the formatter's order, both checksums
// last. Sectors 0 to 6 are taken to be zero already.
void WriteBlankLayout(std::int64_t total);

}  // namespace Module3

namespace Module2 {
// An ADFS name as a host file name: "/", "\" and ":" become "_", and reserved
// device names get a trailing "_".
std::string ADFS_TO_MAC(const std::string& name);
// ADFS_TO_MAC of the name in the given slot.
std::string GetDosName(std::int64_t sector, std::int64_t slot);
}  // namespace Module2
