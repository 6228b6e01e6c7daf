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
#include <string_view>
#include <vector>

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
// Accepted fields are well formed (8 hex digits of load and execution address)
// and the hex fields read back to what they say. Then the text is the side file
// of a host file and of a host folder imported into a blank disc: what the disc
// stores is a sound catalogue whose names are 1 to 10 characters of codes 33 to
// 126 without "." (a path's separator), nothing is written outside the image,
// and the file's bytes are stored whole. `scratch` is an empty folder.
std::string SideFile(std::span<const std::uint8_t> data, const std::filesystem::path& scratch);

// A preferences document. A refused document leaves the target dictionary as it
// was; an accepted one writes out and reads back to the same document.
std::string Preferences(std::span<const std::uint8_t> data);

// The catalogue listings of an image file (the first byte chooses the kind as
// for ImageRoundTrip): *CAT, *EX, *CATALL and *EXALL of the root. Every listing
// ends, writes lines of 7-bit characters each ended by a CR, and on a sound
// catalogue never refuses a directory or meets one twice. `scratch` is an empty
// folder.
std::string Listings(std::span<const std::uint8_t> data, const std::filesystem::path& scratch);

// A save journal: the input is the journal file beside a 64 KiB hard-disc
// image whose byte i is (7 * i + i / 256) & 255, which is then opened. The
// open never fails on account of the journal; one it sets aside leaves the
// image byte for byte and the journal kept under another name; one it throws
// away leaves the image too; one it applies is gone and leaves an image of at
// most 4 GiB that the next open finds nothing to do with; and what the open
// did is what examining the journal beforehand said it would do.
std::string SaveJournal(std::span<const std::uint8_t> data, const std::filesystem::path& scratch);

// Mends what a mutation of a save journal breaks at once, so that the journal
// fuzzer's inputs get past the checksums to the records, their fit to the image
// and their application: the records' length and count are those of the whole
// records the file holds, the hash of every unit's
// old bytes is that of SaveJournal's image there, and both checksums hold.
// `choice` (the mutator's seed) leaves some of these out, and every eighth
// input unmended, so damaged journals are still tried.
void MendJournal(std::span<std::uint8_t> data, unsigned choice);

// --- The file views (fuzz_views.cpp) --------------------------------------------

// The BBC BASIC listing: a refusal for a file not starting with CR, else lines of
// a five-wide line number, a blank and the text, each ended by CR, no more lines
// than the file has CRs.
std::string BasicListing(std::span<const std::uint8_t> data);

// The WordWise preview of a document: it ends, and leaves underline and bold off.
std::string WordWisePreview(std::span<const std::uint8_t> data);

// The text view: the file's bytes without its LFs, in lines ended by CR.
std::string TextView(std::span<const std::uint8_t> data);

// The hex dump: lines of 16 bytes whose offsets and hex pairs read back to the file.
std::string HexView(std::span<const std::uint8_t> data);

// The disassembly (the first two bytes give the load address): lines whose
// addresses follow one another and whose byte fields show every byte once.
std::string Disassembly(std::span<const std::uint8_t> data);

// A screen dump (the first byte chooses the mode): the complete character rows
// are drawn, every picture pixel has the colour of its screen pixel, and the
// rows below stay blank.
std::string ScreenDump(std::span<const std::uint8_t> data);

// A teletext page (the first byte gives the flash phase and the starting
// double-height state): drawn whole inside the picture, the state stays 0 or 1.
std::string TeletextPage(std::span<const std::uint8_t> data);

// The link's block decoder: the bytes decoded as a coded block (the first two
// bytes give the expected length) give a known result code and re-encode to a
// block that decodes to the same bytes; the bytes encoded as data decode back.
std::string LinkBlock(std::span<const std::uint8_t> data);

// --- Every target by name (fuzz_targets.cpp) ------------------------------------

// An entry with the common signature; `scratch` is an empty folder it may fill.
using Entry = std::string (*)(std::span<const std::uint8_t> data, const std::filesystem::path& scratch);
struct Target {
    std::string_view name;  // the libFuzzer program is fuzz_<name>, its seeds fuzz/corpus/<name>
    Entry entry;
};
const std::vector<Target>& Targets();
// The target of that name, or null.
const Target* FindTarget(std::string_view name);

}  // namespace fuzz
