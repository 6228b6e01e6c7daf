#include "disc/atomic_file.h"

#include "disc/posix_io.h"
#include "disc/save_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr std::size_t kBufferBytes = 256 * 1024;
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path destination) : mDestination(std::move(destination)) {
    // A destination reached through a symbolic link is the file the link names:
    // the new bytes replace that file, and the link stays a link.
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(mDestination, ec))) {
        auto target = std::filesystem::weakly_canonical(mDestination, ec);
        if (!ec) mDestination = std::move(target);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (!mCommitted) Discard();
}

bool AtomicFileWriter::Open() {
    Discard();
    // What a killed save of this file left goes first.
    journal::RemoveLeftovers(mDestination);
    mFailed = false;
    mCommitted = false;
    mInUse = false;
    // One writer at a time: a file or device that an image object (of this
    // Sectrove or another) holds in place is not replaced under it.
    if (const int held = ::open(mDestination.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); held >= 0) {
        struct stat st {};
        if (::fstat(held, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) &&
            ::flock(held, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK)
            mInUse = true;
        ::close(held);
        if (mInUse) {
            mFailed = true;
            return false;
        }
    }
    const auto folder = mDestination.has_parent_path() ? mDestination.parent_path() : std::filesystem::path(".");
    // The name says whose it is; the lock says that a writer is still at work
    // on it, so that the next open or save of the image removes only what a
    // killed save left (journal::RemoveLeftovers).
    std::string tmpl = (folder / ("." + mDestination.filename().string() + ".sectrove-XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) {
        mFailed = true;
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    // The new file takes the place of the old one as the user set it up: its
    // mode, and its owner and group as far as this user may give them away.
    // A new file gets the permissions a freshly created file would have.
    struct stat old {};
    if (::stat(mDestination.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    mFd = fd;
    mTemp = tmpl;
    mBuffer.reserve(kBufferBytes);
    return true;
}

bool AtomicFileWriter::FlushBuffer() {
    if (!posix_io::WriteAll(mFd, reinterpret_cast<const std::uint8_t*>(mBuffer.data()), mBuffer.size())) {
        mFailed = true;
        return false;
    }
    mBuffer.clear();
    return true;
}

bool AtomicFileWriter::Write(std::span<const std::uint8_t> bytes) {
    if (mFd < 0 || mFailed) return false;
    if (mBuffer.size() + bytes.size() > kBufferBytes && !FlushBuffer()) return false;
    if (bytes.size() >= kBufferBytes) {
        // Large pieces go straight to the file, without a copy.
        if (!posix_io::WriteAll(mFd, bytes.data(), bytes.size())) mFailed = true;
        return !mFailed;
    }
    mBuffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool AtomicFileWriter::Commit() {
    if (mFd < 0 || mFailed) {
        Discard();
        return false;
    }
    bool ok = FlushBuffer() && ::fdatasync(mFd) == 0;
    // The rename is the last change: the fault hook may stand in for a crash here.
    ok = ok && !posix_io::Faulted(posix_io::Op::kWrite, mFd);
    ok = (::close(mFd) == 0) && ok;
    mFd = -1;
    if (ok && std::rename(mTemp.c_str(), mDestination.c_str()) == 0) {
        mCommitted = true;
        mTemp.clear();
        return true;
    }
    mFailed = true;
    Discard();
    return false;
}

void AtomicFileWriter::Discard() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (!mTemp.empty()) {
        std::error_code ec;
        std::filesystem::remove(mTemp, ec);
        mTemp.clear();
    }
    mBuffer.clear();
}

bool WriteFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes) {
    AtomicFileWriter w(destination);
    return w.Open() && w.Write(bytes) && w.Commit();
}
