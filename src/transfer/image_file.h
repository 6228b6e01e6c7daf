// The image files of the transfers.
//
// A receive never writes the chosen file itself: it writes into a temporary
// file beside it, seeded with the bytes the chosen file already holds (so that
// sectors it skips or gives up keep them), and renames that over the chosen
// name only once the transfer has run to its end. An abort or a failure drops
// the temporary file: no half file under the chosen name, an old file
// untouched. The send reads its file and never writes it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "disc/atomic_file.h"
#include "disc/unique_fd.h"
#include "transfer/transfer_plan.h"

namespace transfer {

// Reads sectors first .. first + count - 1 of an image file into out (count *
// 256 bytes): zeros first, then each sector below discSize from its place in
// the file; bytes beyond the file's end stay zero.
void ReadChunk(int fd, ImageKind kind, std::int64_t discSize, std::int64_t first, std::int64_t count,
               std::span<std::uint8_t> out);

class ReceiveTarget {
public:
    ReceiveTarget() = default;
    ~ReceiveTarget();  // drops the temporary file unless committed
    ReceiveTarget(const ReceiveTarget&) = delete;
    ReceiveTarget& operator=(const ReceiveTarget&) = delete;

    // Makes the temporary copy for target, holding the one-writer lock on the
    // file it replaces until the end. `heldFd`: the image open in place on
    // target, whose lock this process already holds. False, with nothing
    // created, when target exists but is not a regular file or cannot be
    // read, when another opener holds it (InUse()), or when no file can be
    // created in its folder.
    bool Open(const std::filesystem::path& target, int heldFd = -1);
    bool InUse() const { return mInUse; }
    // The chosen file existed before the receive.
    bool Existed() const { return mExisted; }
    int Descriptor() const { return mWriter ? mWriter->Descriptor() : -1; }
    // Writes 256 bytes at a byte offset of the copy; false when the write failed.
    bool WriteSector(std::int64_t position, std::span<const std::uint8_t> sector);
    // Syncs the copy and renames it over the chosen name; false (and the copy
    // dropped) on any failure.
    bool Commit();
    // After a failed Commit: the journal of a killed save of the chosen file
    // that holds it (the writer could not mark it as of a file replaced);
    // empty when that was not why.
    const std::filesystem::path& HeldBy() const { return mHeldBy; }
    // Drops the copy.
    void Discard();

private:
    std::unique_ptr<atomic_file::AtomicFileWriter> mWriter;
    bool mExisted = false;
    bool mInUse = false;
    std::filesystem::path mHeldBy;
};

// The send's image file, open for reading.
class SendSource {
public:
    SendSource() = default;
    ~SendSource();
    SendSource(const SendSource&) = delete;
    SendSource& operator=(const SendSource&) = delete;

    // False when the file is not a regular file or cannot be opened for reading.
    bool Open(const std::filesystem::path& file);
    int Descriptor() const { return mFd.Get(); }
    // Bytes 0 to 511 (the map); bytes the file lacks are zero.
    std::vector<std::uint8_t> MapBytes() const;
    void Close();

private:
    posix_io::UniqueFd mFd;
};

}  // namespace transfer
