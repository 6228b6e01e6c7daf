// Loading and saving image files of the current disc.
//
// Floppy images (.adf, .adl) live whole in memory and reach a file only through
// the savers; hard-disc images (.dat) and card partitions are used in place.
// Every saver writes a temporary file beside the destination and renames it over
// the destination only when every byte was written, so a failed save never
// harms the file that was there; it returns false and the disc stays changed.
#pragma once

#include <cstdint>
#include <filesystem>

namespace Module2 {

void LoadDisc_ADF(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads,
                  std::int64_t sectors);
void LoadDisc_ADL(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads,
                  std::int64_t sectors);
bool SaveDisc_ADF(const std::filesystem::path& file);
bool SaveDisc_ADL(const std::filesystem::path& file);

// Hard-disc images: open in place; copy the open image to a file with progress.
void LoadDisc_DAT(const std::filesystem::path& file);
bool SaveDisc_DAT(const std::filesystem::path& file, bool whole);

// Sectors an image save writes: the total, or with padding off up to the start
// of the last free run when that run reaches the end of the disc (never fewer
// sectors than hold data).
std::int64_t SectorsToSave(bool pad);

}  // namespace Module2
