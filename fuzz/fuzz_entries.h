// The bodies of the fuzz targets, as plain functions.
//
// Each takes the raw bytes of one input and answers "" when every check held, or
// a line saying what broke. The libFuzzer programs (fuzz_*.cpp, built by the
// `fuzz` preset with clang) abort on a non-empty answer; the corpus replay test
// (tests/fuzz) calls the same functions on every seed file under fuzz/corpus, so
// the seeds run in every ordinary build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace fuzz {

// An image file. The first byte chooses how it is loaded: bits 0-1 the kind
// (0 .adf, 1 .adl, 2 .dat, 3 also .adf), bit 2 the padding option, bit 3 the
// interleaved option; the rest is the image file itself. The image is loaded,
// read through, edited (a new directory, a title, the first root entry's
// attributes, name and removal), saved, loaded again and saved again:
//   - a catalogue that was sound before the edits is sound after them;
//   - the reloaded disc holds the bytes that were saved;
//   - the second save writes exactly the file the first one wrote;
//   - no write is dropped for lying outside the image.
// `scratch` is an empty folder the function may fill.
std::string ImageRoundTrip(std::span<const std::uint8_t> data, const std::filesystem::path& scratch);

// A side file's text: its first line read as a file's and a folder's line.
// Accepted fields are well formed (8 hex digits of load and execution address,
// a name of at most 10 characters) and the hex fields read back to what they say.
std::string SideFile(std::span<const std::uint8_t> data);

// A preferences document. A refused document leaves the target dictionary as it
// was; an accepted one writes out and reads back to the same document.
std::string Preferences(std::span<const std::uint8_t> data);

}  // namespace fuzz
