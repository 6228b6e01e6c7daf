/*
 * Reads and writes the image file at either end of a transfer. A receive opens its target through
 * an atomic writer, which first gets a copy of any existing file; sectors then overwrite that copy
 * by byte position until Commit or Discard ends the writer. A send opens its source read-only,
 * takes the first 512 bytes as the map and fills its chunks through ReadChunk, which works on a
 * bare descriptor.
 */
#include "transfer/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "disc/posix_io.h"

namespace transfer {

// A sector's place in out follows from k, so skipped sectors leave zeros instead of shifting the
// rest. With discSize 640, first 638 and count 4, sectors 638 and 639 fill the first 512 bytes and
// the last 512 stay zero.
void ReadChunk(int fd, ImageKind kind, std::int64_t discSize, std::int64_t first, std::int64_t count,
               std::span<std::uint8_t> out) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t s = first + k;
        if (s < 0 || s >= discSize) continue;
        const std::size_t at = static_cast<std::size_t>(k) * 256;
        // Only whole sectors are stored: a 600-byte out takes two, as a third would need 768.
        if (at + 256 > out.size()) break;
        posix_io::PreadFull(fd, out.data() + at, 256, SectorFilePosition(kind, s));
    }
}

ReceiveTarget::~ReceiveTarget() { Discard(); }

bool ReceiveTarget::Open(const std::filesystem::path& target, int heldFd) {
    Discard();
    mInUse = false;
    struct stat st{};
    mExisted = ::stat(target.c_str(), &st) == 0;
    if (mExisted && !S_ISREG(st.st_mode)) return false;
    mWriter = std::make_unique<atomic_file::AtomicFileWriter>(target);
    atomic_file::AtomicFileWriter::Options options;
    options.heldFd = heldFd;
    if (!mWriter->Open(options)) {
        // Must be read before Discard, which destroys the writer.
        mInUse = mWriter->InUse();
        Discard();
        return false;
    }
    // Read under the lock: no other Sectrove replaces the file meanwhile.
    posix_io::UniqueFd source;
    if (mExisted) {
        source = posix_io::OpenFd(mWriter->Destination().c_str(), O_RDONLY | O_CLOEXEC);
        if (!source) {
            Discard();
            return false;
        }
    }
    // The copy starts as the old file, so sectors the receive skips keep
    // their bytes.
    bool ok = true;
    if (source) {
        std::vector<std::uint8_t> block(1 << 16);
        std::int64_t offset = 0;
        for (;;) {
            bool failed = false;
            const std::int64_t got = posix_io::PreadFull(source.Get(), block.data(), static_cast<std::int64_t>(block.size()), offset, &failed);
            if (got < 0 || failed) { ok = false; break; }
            if (got == 0) break;
            if (posix_io::PwriteFull(Descriptor(), block.data(), got, offset) != got) { ok = false; break; }
            offset += got;
            // A short block is the end of the old file; one whose length is an exact multiple of
            // 65536 ends at the zero read above instead.
            if (got < static_cast<std::int64_t>(block.size())) break;
        }
    }
    if (!ok) {
        Discard();
        return false;
    }
    return true;
}

bool ReceiveTarget::WriteSector(std::int64_t position, std::span<const std::uint8_t> sector) {
    if (Descriptor() < 0) return false;
    return posix_io::PwriteFull(Descriptor(), sector.data(), static_cast<std::int64_t>(sector.size()), position) ==
           static_cast<std::int64_t>(sector.size());
}

// Ends the writer on success and failure alike, so a failed commit cannot be repeated without a
// new Open.
bool ReceiveTarget::Commit() {
    mHeldBy.clear();
    if (!mWriter) return false;
    const bool ok = mWriter->Commit();
    if (mWriter->Why() == atomic_file::AtomicFileWriter::Failure::kJournalHeld) mHeldBy = mWriter->HeldBy();
    mWriter.reset();
    return ok;
}

void ReceiveTarget::Discard() { mWriter.reset(); }

SendSource::~SendSource() { Close(); }

bool SendSource::Open(const std::filesystem::path& file) {
    Close();
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    mFd = posix_io::OpenFd(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (!mFd) return false;
    // A file that refuses its first read cannot be sent either.
    std::uint8_t probe = 0;
    bool failed = false;
    // Only the failed flag counts, so an empty file still opens.
    posix_io::PreadFull(mFd.Get(), &probe, 1, 0, &failed);
    if (failed) {
        Close();
        return false;
    }
    return true;
}

// The result is 512 bytes long even with no file open, when all are zero.
std::vector<std::uint8_t> SendSource::MapBytes() const {
    std::vector<std::uint8_t> bytes(512, 0);
    if (mFd) posix_io::PreadFull(mFd.Get(), bytes.data(), 512, 0);
    return bytes;
}

void SendSource::Close() { mFd.Reset(); }

}  // namespace transfer
