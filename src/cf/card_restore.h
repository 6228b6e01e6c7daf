// Restoring a card partition from a hard-disc image file (.dat layout: 256-byte
// sectors from sector 0, no header). The file's whole sectors are written into
// the open partition through the disc image object, so each ADFS byte lands in
// the low byte of its card word and the high bytes keep what the card held. A
// final part sector is ignored.
#pragma once

#include <filesystem>

#include "disc/outcome.h"

namespace cf {

// Copies the file into the partition that is the current disc, with progress
// ("Restoring Sectors b Of n") and Abort in the "Restore Image" window every
// 256 sectors; an Abort stops after the sector being written then. Refused,
// before anything is written: no open partition ("Cannot Open CF Card : " +
// the disc's name), a file that cannot be read ("Cannot Open Disc Image : " +
// its path) and a file with more sectors than the partition ("Image Too Large
// For Partition : " + its name). The changed flag is cleared first and set by
// the first byte written; the card is synced at the end.
Outcome RestoreCF(const std::filesystem::path& file);

}  // namespace cf
