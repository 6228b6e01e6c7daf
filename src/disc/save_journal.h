// The redo journal that makes a save of an image used in place atomic.
//
// A save first writes every changed piece of the image into a journal file,
// syncs it, and only then writes the pieces in place. Each record holds where
// the piece lies, a SHA-256 of what the image held there before the save and
// the bytes it holds after; the header holds the image's length before and
// after and a checksum of the records, and is written last, so a journal is
// committed only once it is whole. A crash before the header is on disc leaves
// the image untouched and a journal the next open throws away; a crash after
// it leaves a journal that the next open applies, finishing the save.
//
// A journal belongs to the state of the image it was written for: the open
// applies it only when every piece now holds its old or its new bytes and the
// image has its old or its new length. Anything else (another card in the
// reader, a file put back from a backup, a damaged journal) is set aside
// under another name, never applied and never deleted unseen, and the image
// opens as it is.
//
// A journal is found by the image's resolved path (symbolic links followed):
// a file's lives beside it, hidden (".NAME.sectrove-journal"), so it moves
// with the image; a card partition's, a file with more than one name (keyed
// by its file system and inode, the same for every name) and a file in a
// folder that takes no new files keep theirs in the user's state folder
// ($XDG_STATE_HOME/Sectrove, else ~/.local/state/Sectrove).
//
// Journals are read in bounded pieces, never whole; every record must lie
// inside the image.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

namespace journal {

// One piece to write in place: `bytes` at file or device offset `offset`.
struct Piece {
    std::int64_t offset;
    std::span<const std::uint8_t> bytes;
};

// The bytes of the file or device that the image may use: every record of
// its journal lies in [low, high).
struct Bounds {
    std::int64_t low = 0;
    std::int64_t high = 0;
};

// The SHA-256 of some bytes.
std::array<std::uint8_t, 32> Sha256(std::span<const std::uint8_t> bytes);

// The user's state folder for Sectrove (not created here).
std::filesystem::path StateFolder();

// Where the journal of the image open on `fd` as `image` may live. `partition`
// is the card partition (-1 for anything else). Every place is looked at when
// an image opens.
struct Places {
    std::filesystem::path beside;   // a file with one name: beside its resolved path
    std::filesystem::path state;    // in the state folder, by resolved path (or card and partition)
    std::filesystem::path byInode;  // a file: in the state folder, by file system and inode
    bool manyNames = false;         // the file has more than one hard link
};
Places PlacesFor(const std::filesystem::path& image, int fd, std::int64_t partition);

// The journal file of one open image, kept open and reused by its saves.
class Keeper {
public:
    Keeper() = default;
    ~Keeper();  // Close()
    Keeper(const Keeper&) = delete;
    Keeper& operator=(const Keeper&) = delete;

    // Writes and syncs the journal of a save: the pieces (in increasing order
    // of offset, not overlapping, inside `bounds`), with what the image on
    // `fd` holds there now, and the length the image file is to have after
    // (0: leave it). False when it could not be written, or a journal still to
    // be applied is in the way; the image is untouched then.
    bool Write(const Places& places, Bounds bounds, int fd, std::int64_t newLength, std::span<const Piece> pieces);
    // The save has reached the image, or nothing of it has: its journal is
    // no longer to be applied. False when that could not be written.
    bool Done();
    // The save has reached the image, whether or not Done could say so.
    void Settle() { mSettled = true; }
    // Removes the journal file unless it holds a save still to be applied.
    void Close();
    const std::filesystem::path& Path() const { return mPath; }

private:
    int mFd = -1;
    std::filesystem::path mPath;
    // The file's committed journal is of a save that has reached the image.
    bool mSettled = false;
};

// Writes the pieces of a committed journal into the image open on `fd` (its
// length first) and syncs it. False when a change or the sync failed;
// `touched` then says whether anything may have reached the image.
bool ApplyInPlace(int fd, std::int64_t newLength, std::span<const Piece> pieces, bool* touched = nullptr);

// What opening found.
enum class Found {
    kNone,       // no journal, or one of a save that had finished, or an unfinished one
    kApplied,    // a committed journal finished its save
    kSetAside,   // a journal that does not fit the image (or is damaged) was set aside
    kFailed,     // a committed journal that fits could not be applied: it stays
};
// Looks for journals of the image open on `fd` and deals with each as the
// comment at the top says. kFailed: nothing may write the image until a later
// Recover applies the journal.
Found Recover(const Places& places, Bounds bounds, int fd);

// Checks the journal file `journal` against the image on `fd` without
// changing anything: kApplied when it would be applied, kSetAside when it
// would be set aside, kNone when it would be thrown away or is no journal.
// For the fuzzer and the tests.
Found Examine(const std::filesystem::path& journal, Bounds bounds, int fd);

// Removes what a killed save or compaction left beside `image`: temporary
// files that no running writer holds.
void RemoveLeftovers(const std::filesystem::path& image);

}  // namespace journal
