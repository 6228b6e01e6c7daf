#include "disc/atomic_file.h"

#include "disc/posix_io.h"
#include "disc/save_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr std::size_t kBufferBytes = 256 * 1024;
// A name churning under the writer (renamed over again and again) is given up.
constexpr int kLockTries = 8;

std::string RandomLetters(std::size_t n) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string s(n, 'x');
    for (auto& c : s) c = kLetters[pick(rng)];
    return s;
}

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The extended attribute names of a file (ACLs included): the NUL-separated
// list split up. Empty when the file system keeps none.
std::vector<std::string> AttributeNames(int fd, const std::filesystem::path& path) {
    std::vector<char> list;
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
        if (size <= 0) return {};
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::flistxattr(fd, list.data(), list.size()) : ::listxattr(path.c_str(), list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) return {};
        list.clear();
    }
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        const std::string name(list.data() + at);
        at += name.size() + 1;
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

// One attribute's value; nullopt-like false when it cannot be read.
bool AttributeValue(int fd, const std::filesystem::path& path, const std::string& name, std::vector<char>& value) {
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t size = fd >= 0 ? ::fgetxattr(fd, name.c_str(), nullptr, 0) : ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fd >= 0 ? ::fgetxattr(fd, name.c_str(), value.data(), value.size())
                                    : ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) return false;
    }
    return false;
}

}  // namespace

namespace atomic_file {

bool NamesFile(const std::filesystem::path& path, int fd) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool IsTempName(std::string_view name) {
    if (name.size() != kTempPrefix.size() + 6 || !name.starts_with(kTempPrefix)) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kTempPrefix.size()), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

void RemoveLeftovers(const std::filesystem::path& file) {
    if (!file.has_filename() || !file.is_absolute()) return;
    const std::string prefix = "." + file.filename().string() + ".sectrove-";
    DIR* dir = ::opendir(file.parent_path().c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // A new file of the writer that replaces files (of any file in the
        // folder), or one under the name earlier versions gave it (the
        // prefix and six characters of mkstemp's).
        if (IsTempName(name) || (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0))
            names.push_back(name);
    }
    ::closedir(dir);
    for (const auto& name : names) {
        const auto path = file.parent_path() / name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // A writer that is still at work holds its file locked.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
        ::close(fd);
    }
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path destination) : mDestination(std::move(destination)) {
    // A destination reached through a symbolic link is the file the link names:
    // the new bytes replace that file, and the link stays a link.
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(mDestination, ec))) {
        auto target = std::filesystem::weakly_canonical(mDestination, ec);
        if (!ec) mDestination = std::move(target);
    }
    mFolder = mDestination.has_parent_path() ? mDestination.parent_path() : std::filesystem::path(".");
}

AtomicFileWriter::~AtomicFileWriter() { Discard(); }

bool AtomicFileWriter::Fail(Failure why) {
    mFailed = true;
    if (mWhy == Failure::kNone) mWhy = why;
    return false;
}

bool AtomicFileWriter::FailWrite() {
    // A full file system is told apart: a caller may have a smaller way to save.
    return Fail(errno == ENOSPC || errno == EDQUOT ? Failure::kNoSpace : Failure::kIO);
}

bool AtomicFileWriter::Open(const Options& options) {
    Discard();
    mFailed = false;
    mCommitted = false;
    mWhy = Failure::kNone;
    mHeldBy.clear();
    mExisted = false;
    // What a killed writer left in the folder goes first.
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(mDestination, ec);
    atomic_file::RemoveLeftovers(ec ? mDestination : absolute);
    if (options.heldFd >= 0) {
        if (!atomic_file::NamesFile(mDestination, options.heldFd)) return Fail(Failure::kIO);
        mHeldFd = options.heldFd;
        mExisted = true;
    } else if (!LockDestination()) {
        return false;
    }
    if (!MakeNewFile(mExisted)) {
        Discard();
        return false;
    }
    if (mExisted && !CarryAttributes(mHeldFd >= 0 ? mHeldFd : mLockFd) && options.sameAttributes) {
        Fail(Failure::kAttributes);
        Discard();
        return false;
    }
    mBuffer.reserve(kBufferBytes);
    return true;
}

bool AtomicFileWriter::LockDestination() {
    for (int tries = 0; tries < kLockTries; ++tries) {
        const int fd = ::open(mDestination.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) {
                mExisted = false;
                return true;
            }
            // A file this user may replace but not read: replaced unlocked,
            // its attributes taken by name.
            struct stat st {};
            if (errno == EACCES && ::stat(mDestination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                mExisted = true;
                return true;
            }
            return Fail(Failure::kIO);
        }
        struct stat st {};
        const bool known = ::fstat(fd, &st) == 0;
        if (known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
            // A FIFO or socket holds nothing to keep: the new file simply
            // takes its name.
            ::close(fd);
            mExisted = false;
            return true;
        }
        if (!known || !S_ISREG(st.st_mode)) {
            // A folder or device is never replaced by a file; a card another
            // Sectrove holds says so.
            const bool held = S_ISBLK(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
            ::close(fd);
            return Fail(held ? Failure::kInUse : Failure::kIO);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(fd);
            return Fail(Failure::kInUse);
        }
        // Locked; but a writer may have put a new file under the name between
        // the open and the lock: then the lock is of a file no longer there.
        if (atomic_file::NamesFile(mDestination, fd)) {
            mLockFd = fd;
            mExisted = true;
            return true;
        }
        ::close(fd);
    }
    return Fail(Failure::kInUse);
}

bool AtomicFileWriter::MakeNewFile(bool exists) {
    // Without a name while it is written, where the file system allows: a
    // killed writer then leaves nothing behind. A file replacing another is
    // private until it has that one's mode; a new one gets a new file's.
    const mode_t mode = exists ? 0600 : 0666;
    int fd = ::open(mFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    // It gets its name through /proc at the end; without /proc it is named now.
    if (fd >= 0 && ::access(ProcPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        std::string tmpl = (mFolder / (std::string(atomic_file::kTempPrefix) + "XXXXXX")).string();
        fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0) return Fail(Failure::kIO);
        mNamed = tmpl;
        if (!exists) {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ::fchmod(fd, 0666 & ~mask);
        }
    }
    // Locked from the start: the leftover clean-up of another writer or opener
    // leaves a file alone while its writer is at work, and once renamed it is
    // the destination, locked as the old file was.
    ::flock(fd, LOCK_EX | LOCK_NB);
    mFd = fd;
    return true;
}

bool AtomicFileWriter::CarryAttributes(int from) {
    struct stat old {};
    if ((from >= 0 ? ::fstat(from, &old) : ::stat(mDestination.c_str(), &old)) != 0) return false;
    // Owner and group first (a change of owner clears set-id bits and file
    // capabilities), then the attributes, then the mode.
    if (::fchown(mFd, old.st_uid, old.st_gid) != 0) (void)!::fchown(mFd, static_cast<uid_t>(-1), old.st_gid);
    bool kept = true;
    const auto names = AttributeNames(from, mDestination);
    std::vector<char> value, now;
    for (const auto& name : names) {
        if (!AttributeValue(from, mDestination, name, value)) {
            if (errno != ENODATA) kept = false;
            continue;
        }
        if (::fsetxattr(mFd, name.c_str(), value.data(), value.size(), 0) != 0 &&
            !(AttributeValue(mFd, {}, name, now) && now == value))
            kept = false;
    }
    // What the new file got from its folder (a default ACL) and the old one
    // did not have goes.
    for (const auto& name : AttributeNames(mFd, {})) {
        if (std::find(names.begin(), names.end(), name) == names.end() && ::fremovexattr(mFd, name.c_str()) != 0 &&
            errno != ENODATA)
            kept = false;
    }
    ::fchmod(mFd, old.st_mode & 07777);
    struct stat made {};
    return kept && ::fstat(mFd, &made) == 0 && made.st_uid == old.st_uid && made.st_gid == old.st_gid &&
           (made.st_mode & 07777) == (old.st_mode & 07777);
}

bool AtomicFileWriter::FlushBuffer() {
    if (!posix_io::WriteAll(mFd, reinterpret_cast<const std::uint8_t*>(mBuffer.data()), mBuffer.size())) return FailWrite();
    mBuffer.clear();
    return true;
}

bool AtomicFileWriter::Flush() {
    if (mFd < 0 || mFailed || mCommitted) return false;
    return FlushBuffer();
}

bool AtomicFileWriter::Write(std::span<const std::uint8_t> bytes) {
    if (mFd < 0 || mFailed || mCommitted) return false;
    if (mBuffer.size() + bytes.size() > kBufferBytes && !FlushBuffer()) return false;
    if (bytes.size() >= kBufferBytes) {
        // Large pieces go straight to the file, without a copy.
        if (!posix_io::WriteAll(mFd, bytes.data(), bytes.size())) return FailWrite();
        return true;
    }
    mBuffer.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool AtomicFileWriter::PutInPlace(std::filesystem::path* old) {
    // A name for a file made without one, beside the destination.
    for (int tries = 0; mNamed.empty(); ++tries) {
        const auto name = mFolder / (std::string(atomic_file::kTempPrefix) + RandomLetters(6));
        if (::linkat(AT_FDCWD, ProcPath(mFd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            mNamed = name;
        } else if (errno != EEXIST || tries > 100) {
            return Fail(Failure::kIO);
        }
    }
    // The rename is the last change: the fault hook may stand in for a crash,
    // or for another process at work, here.
    if (posix_io::Faulted(posix_io::Op::kWrite, -1)) return Fail(Failure::kIO);
    // The file an image holds must still be the one under the name.
    if (mHeldFd >= 0 && !atomic_file::NamesFile(mDestination, mHeldFd)) return Fail(Failure::kRenameRefused);
    int renamed;
    if (mExisted) {
        // The names are swapped: the old file keeps the hidden name until the
        // folder holding the new one is synced, and comes back should that fail.
        renamed = ::renameat2(AT_FDCWD, mNamed.c_str(), AT_FDCWD, mDestination.c_str(), RENAME_EXCHANGE);
        if (renamed == 0) {
            *old = mNamed;
            mNamed.clear();
            return true;
        }
        if (errno == EINVAL || errno == ENOSYS) renamed = ::rename(mNamed.c_str(), mDestination.c_str());
    } else {
        // No file to lock was there: one that appeared since is locked first
        // like any other, never replaced unseen.
        renamed = ::renameat2(AT_FDCWD, mNamed.c_str(), AT_FDCWD, mDestination.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && errno == EEXIST) {
            if (!LockDestination()) return false;
            renamed = ::rename(mNamed.c_str(), mDestination.c_str());
        } else if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            renamed = ::rename(mNamed.c_str(), mDestination.c_str());
        }
    }
    if (renamed != 0) {
        const int e = errno;
        return Fail(e == EPERM || e == EACCES || e == EBUSY || e == EXDEV ? Failure::kRenameRefused : Failure::kIO);
    }
    mNamed.clear();
    return true;
}

bool AtomicFileWriter::Commit() {
    if (mFd < 0 || mFailed || mCommitted) {
        Discard();
        return Fail(Failure::kIO);
    }
    if (!FlushBuffer() || posix_io::Faulted(posix_io::Op::kWrite, mFd) || ::fsync(mFd) != 0) {
        // A file system that allocates at the sync may find itself full there.
        if (!mFailed) FailWrite();
        Discard();
        return false;
    }
    // A crash from the rename on must not leave a journal of the file it
    // replaces to be applied to this one: where one cannot be marked so, the
    // old file stays, with its journal, and the save has failed.
    if (!journal::MarkReplaced(mDestination, mHeldFd >= 0 ? mHeldFd : mLockFd, mFd, &mHeldBy)) {
        Fail(Failure::kJournalHeld);
        Discard();
        return false;
    }
    std::filesystem::path old;
    if (!PutInPlace(&old)) {
        Discard();
        return false;
    }
    const bool ok = posix_io::SyncFolder(mFolder);
    // The folder could not be synced: the old file goes back under its name,
    // still locked by its holder; or, for a new name, the user is told the
    // file was not saved, so it goes again (when the name still holds it).
    // Either way the folder is synced once more and the save has failed.
    const bool putBack = !ok && !old.empty() && ::rename(old.c_str(), mDestination.c_str()) == 0;
    const bool newNameGone = !ok && !putBack && !mExisted;
    if (newNameGone && atomic_file::NamesFile(mDestination, mFd)) ::unlink(mDestination.c_str());
    if (putBack || newNameGone) {
        posix_io::SyncFolder(mFolder);
        Fail(Failure::kIO);
        Discard();
        return false;
    }
    if (!old.empty()) ::unlink(old.c_str());
    mCommitted = true;
    // The name holds another file now (a Save As, a restore, a receive, the
    // whole-file save of an image): a journal a killed save of the file it
    // replaced left must not be applied to it.
    journal::Retire(mDestination, mHeldFd >= 0 ? mHeldFd : mLockFd, mFd);
    // The old file, and its lock, go with its name.
    if (mLockFd >= 0) ::close(mLockFd);
    mLockFd = -1;
    mHeldFd = -1;
    // The rename is done; only its lasting through a crash is in doubt.
    if (!ok) return Fail(Failure::kIO);
    return true;
}

int AtomicFileWriter::TakeDescriptor() {
    if (!mCommitted) return -1;
    const int fd = mFd;
    mFd = -1;
    return fd;
}

void AtomicFileWriter::Discard() {
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    if (!mNamed.empty()) {
        ::unlink(mNamed.c_str());
        mNamed.clear();
    }
    if (mLockFd >= 0) {
        ::close(mLockFd);
        mLockFd = -1;
    }
    mHeldFd = -1;
    mBuffer.clear();
}

bool WriteFileAtomically(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes) {
    AtomicFileWriter w(destination);
    return w.Open() && w.Write(bytes) && w.Commit();
}

}  // namespace atomic_file
