/*
 * Creates an anonymous memfd, fills it from a byte span and offers it as a path or as a copy of
 * its current contents. Each object owns one descriptor in mFd, and -1 stands for none: a failed
 * creation or fill leaves it so, and a move sets it in the source so that the descriptor is closed
 * once.
 */
#include "disc/memory_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>

#include <cerrno>

namespace disc {
namespace {

// Plain transfers, past the fault hook of posix_io: a test's injected faults are
// for the code under test, not for setting its image up or reading it back.
bool WriteWhole(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    // pwrite may take fewer bytes than asked, so each pass resumes at done; an empty span skips
    // the loop and succeeds, giving a valid file of length zero.
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t ReadWhole(int fd, std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error stops the read, and the caller gets the count so far.
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

}  // namespace

MemoryFile::MemoryFile(std::span<const std::uint8_t> bytes) {
    mFd = ::memfd_create("sectrove-image", MFD_CLOEXEC);
    if (mFd < 0) return;
    if (!WriteWhole(mFd, bytes.data(), bytes.size())) {
        ::close(mFd);
        mFd = -1;
    }
}

MemoryFile::~MemoryFile() {
    if (mFd >= 0) ::close(mFd);
}

MemoryFile::MemoryFile(MemoryFile&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}

MemoryFile& MemoryFile::operator=(MemoryFile&& other) noexcept {
    if (this != &other) {
        if (mFd >= 0) ::close(mFd);
        mFd = std::exchange(other.mFd, -1);
    }
    return *this;
}

std::filesystem::path MemoryFile::Path() const {
    return std::filesystem::path("/proc/self/fd") / std::to_string(mFd);
}

std::vector<std::uint8_t> MemoryFile::Bytes() const {
    struct stat st {};
    if (mFd < 0 || ::fstat(mFd, &st) != 0 || st.st_size <= 0) return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    // Trimmed to the bytes really read, in case the file shrank after fstat.
    bytes.resize(ReadWhole(mFd, bytes.data(), bytes.size()));
    return bytes;
}

}  // namespace disc
