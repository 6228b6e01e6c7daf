// The redo journal that makes a save of an image used in place atomic.
//
// A save first writes every changed piece of the image into a journal file (a
// header naming the image, one record per piece with its file offset and
// length, and a closing commit record with a checksum over all of it), syncs
// it and only then writes the pieces in place. A crash before the commit
// record is on disc leaves the image untouched and a journal that the next
// open throws away; a crash after it leaves a journal that the next open
// applies, finishing the save. Applying a journal twice does no harm.
//
// A hard-disc image file keeps its journal beside it, hidden
// (".NAME.sectrove-journal"); a card, a device or a file in a folder that
// takes no new files keeps it in the user's state folder
// ($XDG_STATE_HOME/Sectrove, else ~/.local/state/Sectrove).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace journal {

// One piece to write in place: `bytes` at file or device offset `offset`.
struct Piece {
    std::int64_t offset;
    std::span<const std::uint8_t> bytes;
};

// The user's state folder for Sectrove (not created here).
std::filesystem::path StateFolder();

// Where the journal of the image open on `fd` as `image` lives. `partition` is
// the card partition (-1 for anything else). Both places are looked at when an
// image opens; a save writes beside the file when it can, else in the state
// folder.
struct Places {
    std::filesystem::path beside;  // empty for a device
    std::filesystem::path state;
};
Places PlacesFor(const std::filesystem::path& image, int fd, std::int64_t partition);

// Writes the journal of a save: the pieces in order, and the length the image
// file is to have afterwards (0: leave it). The journal is complete and synced
// on disc when this returns the path it was written to; empty when it could not
// be written (nothing is left behind then).
std::filesystem::path Write(const Places& places, int fd, std::int64_t newLength, std::span<const Piece> pieces);

// Writes the pieces of a complete journal into the image open on `fd` and syncs
// it. False when a write or the sync failed.
bool ApplyInPlace(int fd, std::int64_t newLength, std::span<const Piece> pieces);

// Removes a journal whose save has reached the image, and syncs its folder.
void Remove(const std::filesystem::path& journal);

// What opening found.
enum class Found { kNone, kApplied, kDiscarded, kFailed };
// Looks for a journal of the image open on `fd` and applies it when it is
// complete and names this image, then removes it; an incomplete or foreign one
// is removed unapplied. kFailed: a complete journal could not be applied (it
// stays for the next open).
Found Recover(const Places& places, int fd);

// Removes what a killed save or compaction left beside `image`: temporary
// files that no running writer holds, and a journal that was never finished.
void RemoveLeftovers(const std::filesystem::path& image);

}  // namespace journal
