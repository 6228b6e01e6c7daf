// A file descriptor with one owner: closed when its owner goes, handed on by
// moving, never copied. Every descriptor the program opens is held by one.
//
//   posix_io::UniqueFd fd = posix_io::OpenFd(path, O_RDONLY | O_CLOEXEC);
//   if (!fd) return Fail();
//   ::pread(fd.Get(), ...);
//   return fd.Close();   // where a failed close matters (written files); else it closes by itself
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace posix_io {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : mFd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : mFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) Reset(other.Release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    // The descriptor, or -1 when none is held.
    int Get() const noexcept { return mFd; }
    explicit operator bool() const noexcept { return mFd >= 0; }
    // Gives the descriptor up: whoever takes it closes it.
    [[nodiscard]] int Release() noexcept { return std::exchange(mFd, -1); }
    // Closes the one held (if any) and holds `fd` instead.
    void Reset(int fd = -1) noexcept {
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
    }
    // Closes now, saying whether the close went well (the last error of a
    // written file can surface only here); true when none is held.
    bool Close() noexcept {
        if (mFd < 0) return true;
        return ::close(std::exchange(mFd, -1)) == 0;
    }

private:
    int mFd = -1;
};

// open(2), tried again when a signal interrupts it; an empty holder on failure
// (errno tells why).
inline UniqueFd OpenFd(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return UniqueFd(fd);
}

// A directory stream with one owner, closed with closedir(3).
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// fdopendir(3): on success the stream takes the descriptor over from `fd`; on
// failure `fd` keeps it (and closes it in its time).
inline UniqueDir OpenDirStream(UniqueFd& fd) {
    DIR* dir = ::fdopendir(fd.Get());
    if (dir) (void)fd.Release();
    return UniqueDir(dir);
}

}  // namespace posix_io
