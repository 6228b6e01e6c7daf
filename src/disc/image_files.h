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
#include <string>

class MyDiscImg;
struct SaveResult;

namespace Module2 {

// How reading an image file into a new image object went.
enum class ImageRead { kRead, kCannotOpen, kCannotRead, kInUse };
// Reads an image file into `fresh`, an image object not yet in use, as the
// current disc would hold it (a floppy image whole, a hard-disc image opened
// in place with its map and root read). A relative path and a file another
// opener holds are refused. The current disc is not touched,
// except when it is the very image to be opened in place: then it is closed
// first (its changes let go; callers ask first), and opened again should the
// new read fail. What the open made of a killed save's journal is reported:
// finished ("Unfinished Save Completed : " + path), set aside because it does
// not fit the image as it is ("Unfinished Save Does Not Match : " + path, and
// where it went), or complete but not applied, or not to be read or checked
// ("Unfinished Save Not Completed : " + path; the image opens, and nothing
// writes it until its journal is applied).
ImageRead ReadImage(MyDiscImg& fresh, const std::filesystem::path& file, std::int64_t type, std::int64_t tracks,
                    std::int64_t heads, std::int64_t sectors);
// Makes the image read into `fresh` the current disc and loads its map copy;
// the image it replaces ends up in `fresh`, closed.
void AdoptImage(MyDiscImg& fresh);

// True when the image holds an ADFS disc: "Hugo" at either end of the root
// directory at sector 2.
bool HoldsAdfsDisc(MyDiscImg& image);

// The loaders: ReadImage, then AdoptImage when the read succeeded. A file that
// cannot be read leaves the current disc, its names and its changed mark.
bool LoadDisc_ADF(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads,
                  std::int64_t sectors);
bool LoadDisc_ADL(const std::filesystem::path& file, std::int64_t tracks, std::int64_t heads,
                  std::int64_t sectors);
bool SaveDisc_ADF(const std::filesystem::path& file);
bool SaveDisc_ADL(const std::filesystem::path& file);
// Why the last floppy save to `file` failed, as its message: "Disc Image In
// Use : " when another opener holds the destination in place, "Unfinished
// Save Not Completed : " when a journal of the file it would replace holds
// it (named as HeldBy says), else "Cannot Save Disc Image : ".
std::string SaveFailure(const std::filesystem::path& file);
// Why a save of an image used in place failed, as the start of its message.
std::string InPlaceSaveFailurePrefix(SaveResult result);
// The whole message for a failed save of `disc` used in place (named `name`
// to the user), whoever asked for the save: why it failed, and the image, or
// the journal that holds it where that is not the image's usual one.
std::string InPlaceSaveFailure(const MyDiscImg& disc, SaveResult result, const std::string& name);
// What the open of `disc` (named `name` to the user) made of a killed save's
// journal, as a message; "" when there was none. A journal set aside is named
// where it went ("Set Aside As : " + path), or where it stays when it could
// not be moved ("Cannot Set Aside : " + path).
std::string RecoveryMessage(const MyDiscImg& disc, const std::string& name);
// What "Unfinished Save Not Completed : " names for `disc` (named `name` to
// the user), held by a journal it could not apply or let go: the image, or
// the journal where it is not the image's usual one, so the user can find it.
std::string HeldBy(const MyDiscImg& disc, const std::string& name);
// The same for the file at `image`, which `journal` (one of its journals)
// holds: a writer that could not mark it as of a file replaced leaves the
// file as it was (atomic_file::AtomicFileWriter::Failure::kJournalHeld).
std::string HeldBy(const std::filesystem::path& image, const std::filesystem::path& journal);

// Hard-disc images: open in place; copy the open image to a file with progress.
// A hard-disc image that cannot be opened or read is reported.
bool LoadDisc_DAT(const std::filesystem::path& file);
// Tracks of a .dat file of `length` bytes: whole 33,792-byte tracks, plus one.
std::int64_t DatTracks(std::int64_t length);
bool SaveDisc_DAT(const std::filesystem::path& file, bool whole);

// Sectors an image save writes: the total, or with padding off up to the start
// of the last free run when that run reaches the end of the disc (never fewer
// sectors than hold data).
std::int64_t SectorsToSave(bool pad);

// The largest disc the application makes of a kind, in sectors: 2,560 for a
// floppy, 64 MB for a hard-disc image, the partition for a card.
std::int64_t LargestDiscSectors(std::int64_t type);
// The most sectors the current disc can really have: the image's own sectors,
// or the largest disc of its kind when that is more. A total beyond it is
// corrupt, and no padding, import or count goes past it.
std::int64_t DiscCapacitySectors();

}  // namespace Module2
