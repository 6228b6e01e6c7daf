// The one way a host file is replaced by a new one: saves of disc images (in
// place as a whole file, Save As, floppy saves, card backups), the receive, the
// preferences, saved pictures and text all come here, so that each gets the
// same care.
//
//  - One writer at a time. Before anything is written the writer takes the
//    lock an image used in place holds on its file (flock, exclusive) on the
//    file it is to replace, and keeps it through the rename: a file that an
//    image object of this Sectrove or another holds is refused (InUse()), and
//    no opener gets hold of the old file while the new one is being made.
//    Openers check after locking that the name still names the file they
//    locked (NamesFile).
//  - Whole or not at all. The bytes go to a new file in the same folder, made
//    without a name where the file system allows (else under a short hidden
//    name that fits beside any file name), locked from its creation; at the
//    end it is synced, renamed over the destination, and the folder synced.
//    Any failure leaves the old file as it was and no temporary file.
//  - The new file takes the old one's place as the user set it up: mode,
//    owner, group, ACLs and extended attributes. A writer that must keep them
//    (the whole-file save of an image in place, whose journal can keep them
//    instead) is told before it writes anything when it cannot.
//  - A file replaced is another file: the journal a killed save of the old
//    one left under the name is retired (journal::Retire), whichever writer
//    replaced it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace atomic_file {

class AtomicFileWriter {
public:
    // Why the last Open or Commit failed.
    enum class Failure {
        kNone,
        kInUse,         // another opener holds the destination
        kAttributes,    // the new file could not carry the old one's owner, mode, ACLs or attributes
        kRenameRefused, // the folder refused the rename (a sticky folder, a busy name): nothing changed
        kNoSpace,       // the file system (or the user's quota) had no room for the new file: nothing changed
        kJournalHeld,   // a journal of a killed save of the old file could not be marked as replaced
                        // (HeldBy()): the old file stays, held by it, and nothing changed
        kIO,            // anything else: the file could not be made, written, synced or renamed
    };

    struct Options {
        // The caller holds the one-writer lock on the destination through this
        // descriptor (an image open in place replacing its own file): it is
        // not taken a second time, and the destination must be its file.
        int heldFd = -1;
        // Fail with kAttributes (before anything is written) when the new file
        // cannot carry every attribute of the old one.
        bool sameAttributes = false;
    };

    explicit AtomicFileWriter(std::filesystem::path destination);
    ~AtomicFileWriter();  // discards the new file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Takes the lock and makes the new file; false on failure (Why()).
    bool Open() { return Open(Options{}); }
    bool Open(const Options& options);
    bool InUse() const { return mWhy == Failure::kInUse; }
    Failure Why() const { return mWhy; }
    // After kJournalHeld: the journal that holds the old file.
    const std::filesystem::path& HeldBy() const { return mHeldBy; }
    // Appends bytes (buffered); false once any write has failed.
    bool Write(std::span<const std::uint8_t> bytes);
    // Writes what Write holds buffered into the new file now, so that a full
    // disc shows at once; false once any write has failed.
    bool Flush();
    // Flushes, syncs, renames over the destination and syncs the folder; false
    // on any failure. Only a failed folder sync leaves the new file in place
    // (renamed, but not known to last through a crash).
    bool Commit();
    // Drops the new file.
    void Discard();
    bool Failed() const { return mFailed; }
    // The new file's descriptor (read and write), for writes at chosen offsets
    // (pwrite, with nothing buffered by Write); -1 before Open and after Discard.
    int Descriptor() const { return mFd; }
    // After Commit: the descriptor of the file now under the destination's
    // name, still locked, which the caller keeps (and closes); -1 otherwise.
    int TakeDescriptor();
    // The file the new file replaces (a link's target, not the link).
    const std::filesystem::path& Destination() const { return mDestination; }

private:
    bool Fail(Failure why);
    bool FailWrite();  // a write or sync failed: errno says why
    bool FlushBuffer();
    bool LockDestination();
    bool MakeNewFile(bool exists);
    bool CarryAttributes(int from);
    bool PutInPlace(std::filesystem::path* old);

    std::filesystem::path mDestination;
    std::filesystem::path mFolder;
    std::filesystem::path mNamed;  // the new file's hidden name while it has one
    int mFd = -1;
    int mLockFd = -1;   // the old file, locked by this writer
    int mHeldFd = -1;   // the old file, locked by the caller
    bool mExisted = false;
    bool mFailed = false;
    bool mCommitted = false;
    Failure mWhy = Failure::kNone;
    std::filesystem::path mHeldBy;
    std::string mBuffer;
};

// The whole file in one call.
bool WriteFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);

// True when `path` names the file open on `fd` (the same file system and
// inode). An opener that has locked a file checks this: a writer may have
// renamed a new file over the name between its open and its lock, and the old
// file it then holds is no longer the image.
bool NamesFile(const std::filesystem::path& path, int fd);

// The hidden name of a new file in the making: this prefix and six letters or
// digits. What a killed writer left under such a name, no running writer
// holds locked; the open or save of an image in the folder removes it
// (RemoveLeftovers).
inline constexpr std::string_view kTempPrefix = ".sectrove-tmp-";
bool IsTempName(std::string_view name);

// Removes the new files killed writers left in the folder of `file` (an
// absolute path): those no running writer holds.
void RemoveLeftovers(const std::filesystem::path& file);

}  // namespace atomic_file
