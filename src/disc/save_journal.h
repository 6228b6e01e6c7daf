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
// inside the image. Only journals the user or the image's owner wrote, which
// nobody else may write, are ever applied.
//
// The code by role: the file's layout (journal_format), the writer that keeps
// a save's journal (journal_keeper), the recovery at open (journal_recovery)
// and the journals set aside (journal_leftovers).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace journal {

// One piece to write in place: `bytes` at file or device offset `offset`.
struct Piece {
    std::int64_t offset;
    std::span<const std::uint8_t> bytes;
};

// The bytes of the file or device that the image may use: every record of
// its journal lies in [low, high). The save and the open of an image take
// them from one function of the image, whose answer no save changes: the
// journal keeps the save's, and the open sets aside a journal whose bounds
// are not the ones it finds.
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
    bool device = false;            // a card partition (or a device)
    std::int64_t partition = -1;
    std::filesystem::path resolved;  // the image's resolved path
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
    // be applied is in the way; the image is untouched then. A journal of
    // another save in a place (one that fits no image and could not be set
    // aside) is left where it is, and the next place is used.
    bool Write(const Places& places, Bounds bounds, int fd, std::int64_t newLength, std::span<const Piece> pieces);
    // The save has reached the image (synced): its journal is no longer to be
    // applied, and that is synced, so no power cut brings the journal back to
    // be applied over a backup put back later. When that cannot be made to
    // last, the journal is let go of as an open lets go of a finished one
    // (format::LetGo). False when neither lasted: the journal may still be
    // applied, and nothing may write the image until it is let go (Holding).
    bool Done();
    // Nothing of the save reached the image: its journal is withdrawn, and
    // the withdrawal synced, so no power cut brings back a save the user was
    // told had failed. False when that could not be made to last.
    bool Withdraw();
    // The journal's withdrawal was written, whether or not its sync lasted:
    // from now on it reads as withdrawn to every open here.
    bool Withdrawn() const { return mFd >= 0 && !mCommitted; }
    // The save has reached the image, whether or not Done could say so.
    void Settle() { mSettled = true; }
    // Removes the journal file (synced) unless it holds a save still to be applied.
    void Close();
    const std::filesystem::path& Path() const { return mPath; }
    // The journal of the last save (failed in Write, or finished in Done)
    // that could be neither withdrawn nor let go: it may still be applied,
    // and holds the image until an open or a save lets it go. Empty when
    // there is none.
    const std::filesystem::path& Holding() const { return mHolding; }

private:
    // Opens the journal file in the first place it may be kept (not one of
    // `full`); `made`: the file is new.
    bool Choose(const Places& places, const std::vector<std::filesystem::path>& full, bool& made);
    // Writes the journal into the file chosen; `noRoom`: it failed for want
    // of room there.
    bool WriteHere(Bounds bounds, int fd, std::int64_t newLength, std::span<const Piece> pieces, bool& noRoom);
    bool MarkDone(bool sync);
    // Lets go of the journal of a save that did not reach the image and could
    // not be withdrawn. False when it holds the image (Holding).
    bool Discard();
    // Lets go of the journal file (format::LetGo) and forgets it; false, and
    // the journal kept as Holding, when that could not be made to last.
    bool LetGoOrHold();
    // Closes the journal file and forgets it, leaving the file as it is.
    void Forget();
    // The journal open on mFd is still the file under mPath.
    bool Named() const;
    int mFd = -1;
    std::filesystem::path mPath;
    // The header the file holds since this keeper wrote it; what the file's
    // header is, is known here and never read back, so a read that fails
    // can neither keep a finished save's journal to be applied nor let a
    // pending one be removed.
    std::array<std::uint8_t, 96> mHeader{};
    // The file's header is a committed one of this keeper's, not marked done.
    bool mCommitted = false;
    // The file's committed journal is of a save that has reached the image.
    bool mSettled = false;
    // The folder holding the file has been synced since the file was chosen,
    // so its name outlasts a power cut.
    bool mNameLasts = false;
    std::filesystem::path mHolding;
};

// Writes the pieces of a committed journal into the image open on `fd` (its
// length first) and syncs it. False when a change or the sync failed;
// `touched` then says whether anything may have reached the image.
bool ApplyInPlace(int fd, std::int64_t newLength, std::span<const Piece> pieces, bool* touched = nullptr);

// What opening found.
enum class Found {
    kNone,       // no journal, or one of a save that had finished, or an unfinished one
    kApplied,    // a committed journal finished its save
    kSetAside,   // a journal that does not fit the image (or is damaged, or not the user's) was set aside
    kFailed,     // a committed journal could not be applied, or could not be read or checked: it stays
};
struct SetAsideJournal {
    std::filesystem::path journal;
    std::filesystem::path aside;  // empty when it could not be moved
};
struct Recovery {
    // The outcome that rules the image (kFailed, else kSetAside, else kApplied).
    Found found = Found::kNone;
    // kFailed: the journal could be read and fits the image (its new bytes
    // are the disc, with Pending); false when it, or the image under it,
    // could not be read or checked.
    bool readable = true;
    // kFailed: the journal still to be applied. kSetAside: the journal that
    // did not fit.
    std::filesystem::path journal;
    // kSetAside: where it went; empty when it could not be moved.
    std::filesystem::path aside;
    // kFailed: the journal, where the image's name does not lead to it: one
    // not the image's usual one (beside the file under the name it was opened
    // by; a card's own in the state folder), or a card's own where it is what
    // holds the card (byJournal). The user is told where it is, to deal with
    // it. Empty otherwise.
    std::filesystem::path elsewhere;
    // kFailed: the journal itself holds the image (it could not be opened or
    // read, or let go once its save had reached the image), rather than the
    // image's own reads or writes.
    bool byJournal = false;
    // Every outcome, each of which the user is told: a journal applied
    // (whatever else was found), and every journal set aside or passed over.
    bool applied = false;
    std::vector<SetAsideJournal> setAside;
};
// Where the user is told that `journal`, which holds the image of `places`,
// lies (Recovery::elsewhere): the journal, where the image's name does not
// lead to it (not beside the file under that name; a card's, which lies in
// the state folder, where the journal itself holds the card); empty where
// the image's own name says it. `byJournal` as in Recovery.
std::filesystem::path NamedApart(const Places& places, const std::filesystem::path& journal, bool byJournal);

// Looks for journals of the image open on `fd` and deals with each as the
// comment at the top says. kFailed: nothing may write the image until a later
// Recover applies the journal.
Recovery Recover(const Places& places, Bounds bounds, int fd);

// The new bytes of a journal that fits the image on `fd` but could not be
// applied: `each` gets every piece in order. `newLength` the image file's
// length after its save. False when the journal could not be read again.
bool ReadPending(const std::filesystem::path& journal, Bounds bounds, int fd,
                 const std::function<void(std::int64_t offset, std::span<const std::uint8_t> bytes)>& each,
                 std::int64_t* newLength);

// Checks the journal file `journal` against the image on `fd` without
// changing anything: kApplied when it would be applied, kSetAside when it
// would be set aside, kNone when it would be thrown away or is no journal,
// kFailed when it cannot be read or checked. For the fuzzer and the tests.
Found Examine(const std::filesystem::path& journal, Bounds bounds, int fd);

// A writer replacing the file at `image` (open on `old`; -1 when there is
// none) by the new file open on `replacement`, which takes the name with a
// rename. Every writer that replaces a file calls both, around its rename.
//
// Before the rename: every journal a killed save of the old file left, by
// its path or by its number, is marked (and synced) as of a file being
// replaced, so that a crash between the rename and Retire applies it to the
// old file only, should the rename not have happened, never to the new file,
// a copy of it, or a file that takes the old one's number. False when a
// journal that may still be applied could not be marked, or the mark not
// made to last: the writer must not rename then, and `unmarked` (when given)
// gets the journal that holds the old file so.
[[nodiscard]] bool MarkReplaced(const std::filesystem::path& image, int old, int replacement,
                                std::filesystem::path* unmarked = nullptr);
// After the rename: those journals, and one kept under the new file's number
// (of a file that is gone), are set aside. A journal of a save that had
// finished stays where it is (its keeper may still be writing it).
void Retire(const std::filesystem::path& image, int old, int replacement);

}  // namespace journal
