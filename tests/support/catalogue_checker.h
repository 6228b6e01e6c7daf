// An independent reading of an ADFS old-map catalogue, to assert after any test that a disc
// is still sound:
//
//   EXPECT_THAT(CheckCatalogue(img.Bytes()), IsEmpty()) << DescribeCatalogue(img.Bytes());
//   auto live = [](std::int64_t o) { return Module1::DiscImg->Data(o); };
//   EXPECT_EQ(CheckCatalogue(live), std::vector<std::string>{});
//
// It checks the free-space map (count byte, run order and bounds, both checksums, boot
// option), every directory reached from "$" at sector 2 ("Hugo" at both ends, parent field,
// own-name mirror, sequence numbers in BCD, entries sorted ignoring case without gaps or
// duplicates), that no object overlaps another, a free run or sectors 0-6, that everything
// lies inside the total, that every sector from 7 to the total belongs to an object or a
// free run, and that used plus free sectors make the total. The walk never
// enters a directory twice and reports cycles, so it ends on any bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// Gives the disc byte at a disc offset (0 for offsets the disc does not hold).
using ByteReader = std::function<std::uint8_t(std::int64_t)>;

// One object of the catalogue, as its entry describes it.
struct TreeItem {
    std::string path;           // "$.GAMES.ELITE"
    std::string attrs;          // attribute letters in the order E, D, L, W, R
    bool isDirectory = false;   // the D bit
    std::uint32_t load = 0;     // load address
    std::uint32_t exec = 0;     // execution address
    std::uint32_t length = 0;   // length field
    std::uint32_t start = 0;    // start sector
    std::uint8_t sequence = 0;  // entry byte 25
};

// Problems found in the catalogue of a disc in logical sector order; empty when sound.
// Bytes past the end of the vector read as 0.
std::vector<std::string> CheckCatalogue(const std::vector<std::uint8_t>& discBytes);
// The same through a byte reader, e.g. over the open disc image.
std::vector<std::string> CheckCatalogue(const ByteReader& read);

// Every object reached from "$" (the root itself excluded), depth first in slot order; a
// directory's contents follow its own item. Directories without "Hugo" or already entered
// are listed but not entered.
std::vector<TreeItem> ListTree(const std::vector<std::uint8_t>& discBytes);
std::vector<TreeItem> ListTree(const ByteReader& read);

// A readable dump for failure messages: map fields and runs, every object, then the problems.
std::string DescribeCatalogue(const std::vector<std::uint8_t>& discBytes);
std::string DescribeCatalogue(const ByteReader& read);

}  // namespace testsupport
