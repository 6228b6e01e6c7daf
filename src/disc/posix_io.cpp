/*
 * Repeats pread, pwrite and write until the requested count has moved, or an end of file or error
 * stops them. A replaceable hook can fail an operation first; the transfer functions ask it once
 * at their start, not per system call, so an injected fault comes before any byte moves. The hook
 * and its chosen error are process-wide and shared by the callers.
 */
#include "disc/posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace posix_io {
namespace {
FaultHook& Hook() {
    static FaultHook hook;
    return hook;
}

int& FaultError() {
    static int error = EIO;
    return error;
}
}  // namespace

void SetFaultHook(FaultHook hook) {
    Hook() = std::move(hook);
    FaultError() = EIO;
}

void SetFaultError(int error) { FaultError() = error; }

bool Faulted(Op op, int fd) {
    if (!Hook()) return false;
    // Set before asking, so an error left from earlier does not leak in. A hook that calls
    // SetFaultError(ENOSPC) and answers true yields errno ENOSPC, and the next fault starts from
    // EIO again.
    FaultError() = EIO;
    if (!Hook()(op, fd)) return false;
    errno = FaultError();
    FaultError() = EIO;
    return true;
}

std::int64_t PreadFull(int fd, std::uint8_t* buffer, std::int64_t count, std::int64_t offset, bool* failed) {
    std::int64_t done = 0;
    if (failed) *failed = false;
    if (Faulted(Op::kRead, fd)) {
        if (failed) *failed = true;
        return -1;
    }
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (failed) *failed = true;
            // If 1000 of 4096 bytes arrived before the error, the result is 1000 with failed set;
            // without the flag that looks like an end of file.
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t PwriteFull(int fd, const std::uint8_t* buffer, std::int64_t count, std::int64_t offset) {
    std::int64_t done = 0;
    if (Faulted(Op::kWrite, fd)) return -1;
    while (done < count) {
        const ssize_t n = ::pwrite(fd, buffer + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return done > 0 ? done : -1;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    if (Faulted(Op::kWrite, fd)) return false;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure too, since retrying a write that makes no progress could loop
        // forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // EINVAL is excused only after a real fsync: an injected fault fails the sync whatever its
    // error.
    const bool ok = !Faulted(Op::kWrite, fd) && (::fsync(fd) == 0 || errno == EINVAL);
    ::close(fd);
    return ok;
}

}  // namespace posix_io
