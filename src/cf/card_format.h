// Formatting a card partition as an empty ADFS disc.
//
// A quick format writes the free-space map and the empty root "$" into sectors
// 0 to 6 and leaves every later sector as it was. A full format first zeroes
// every sector of the new disc, 64 at a time straight to the device, showing
// its progress every 256 sectors, when Abort can stop it before its next
// write. The disc never reaches beyond the partition, and a size too small to
// hold the map and root (quick) or the 64-sector tail (full) is refused before
// anything is written.
#pragma once

#include <cstdint>
#include <string>

#include "disc/host_services.h"
#include "disc/outcome.h"

namespace cf {

// The sectors a capacity text asks for: the decimal number it starts with (a
// fraction allowed; 0 without one) in megabytes, times 1,048,576, truncated to
// whole bytes and then to whole 256-byte sectors. Computed in 64 bits, and
// never more than a partition can hold.
std::int64_t CapacitySectors(const std::string& capacityText);

// The rows of the capacity list, "1MB" to "512MB".
inline constexpr const char* kCapacityRows[] = {"1MB",  "2MB",  "4MB",   "8MB",   "16MB",
                                                "32MB", "64MB", "128MB", "256MB", "512MB"};

enum class FormatEnd {
    kFinished,  // the partition is open as the current disc, its map loaded
    kAborted,   // stopped by Abort; the partition is closed
    kRefused,   // nothing written (message in the outcome); the partition is closed
};

struct FormatResult {
    FormatEnd end = FormatEnd::kRefused;
    std::string message;  // for kRefused, and for a finished format the device refused
};

// Formats the partition `spec` names to the capacity asked for (capped at the
// partition). A full format shows "Formatting Sectors n Of size" and the bar in
// `progress` every 256 sectors and stops when the keep-going flag
// (Module1::gCFPick) is cleared or an abort is requested. The changed flag is
// cleared first and set again by the map's writes; the device is synced at the
// end.
FormatResult FormatCFDisc(const std::string& spec, const std::string& capacityText, bool quick,
                          host::ProgressWindow& progress);

// What the format dialog's Ok does once a partition is chosen: the spec
// becomes the disc's name, the keep-going flag is set, and the partition is
// formatted. A refusal is shown and, like an Abort, clears the flag, so the
// command that showed the dialog takes nothing as picked.
FormatEnd FormatPicked(const std::string& spec, const std::string& capacityText, bool quick,
                       host::ProgressWindow& progress);

}  // namespace cf
