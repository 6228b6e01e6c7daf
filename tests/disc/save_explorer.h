// Shared by the explorer of saves and faults (save_explorer_test.cpp) and the
// user processes it drives (save_explorer_user.cpp): the line protocol between
// them, the faults a user arms, and the record of what was synced, from which
// a power cut puts files back.
//
// A user process reads commands, one a line, on descriptor 3 and answers on
// descriptor 4: "M text" for each message shown, then "E 1" (done) or "E 0"
// (refused or failed); "P" when it stopped at an armed pause, until it reads
// "resume"; "Q text" for each question asked (its lines joined by "|"); "U"
// (before "E") while the disc open holds zeros of a read of its file that an
// armed fault refused since the file was opened.
// Commands: "arm A O T N" (see Arm), "answer yes|no" (the next command's
// questions are answered so; No otherwise), "open PATH", "opencard DEVICE,PARTITION", "edit SEED [big]",
// "save", "saveas PATH", "close", "receive TARGET SOURCE", "quit", and
// "root ROOT [sync]", which starts a sequence in the folder ROOT afresh (with
// "sync": its syncs are recorded for power cuts). After an open or edit it
// writes the disc it shows to ROOT/dump-ID; before a save, the disc it is
// about to save.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "disc/save_journal.h"

namespace explorer {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadAll(const fs::path& p) {
    Bytes b;
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return b;
    struct stat st {};
    if (::fstat(fd, &st) == 0) b.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::pread(fd, b.data() + done, b.size() - done, static_cast<off_t>(done));
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    b.resize(done);
    ::close(fd);
    return b;
}

inline void WriteAllTo(const fs::path& p, const Bytes& bytes) {
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

struct Arm {
    char action = 0;
    char op = 'a';
    std::string target = "any";
    int n = 1;
    std::string Text() const { return std::string(1, action) + " " + op + " " + target + " " + std::to_string(n); }
};


inline std::optional<std::string> ReadLine(int fd, std::string& buffer) {
    for (;;) {
        const auto nl = buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

inline void WriteText(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}


// The identity a journal's header gives its image's file: the first eight
// bytes (little-endian) of the SHA-256 of its device, inode and birth time in
// nanoseconds (0 where the file system keeps none), each little-endian.
inline std::uint64_t IdentityOfFile(const fs::path& file) {
    struct statx sx {};
    if (::statx(AT_FDCWD, file.c_str(), AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) != 0) return 0;
    std::uint8_t b[24] = {};
    auto put = [&b](int at, std::uint64_t v) {
        for (int i = 0; i < 8; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, makedev(sx.stx_dev_major, sx.stx_dev_minor));
    put(8, sx.stx_ino);
    put(16, (sx.stx_mask & STATX_BTIME) ? static_cast<std::uint64_t>(sx.stx_btime.tv_sec) * 1000000000u + sx.stx_btime.tv_nsec : 0);
    const auto sum = journal::Sha256({b, sizeof b});
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | sum[static_cast<std::size_t>(i)];
    return v;
}

// --- what a power cut keeps ---------------------------------------------------------
//
// The user processes' own fsync and fdatasync stand in for the C library's:
// while syncs are recorded, each successful sync of a file copies its bytes
// into a store, and each sync of a folder writes the folder's names and
// inodes there. A power cut puts every watched folder back to its last synced
// names, each holding its last synced bytes.

namespace durable {


inline std::string gStore;  // empty: syncs are not recorded
inline std::vector<std::string> gWatched;

inline std::string PathOfFd(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    return std::string(target, static_cast<std::size_t>(n));
}

inline bool Watched(const std::string& path) {
    for (const auto& w : gWatched)
        if (path == w || path.starts_with(w + "/")) return true;
    return false;
}

// Copies the bytes of the file open on `fd` to `to` (raw calls only).
inline void CopyBytes(int fd, const std::string& to) {
    const std::string tmp = to + ".new";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) return;
    std::vector<char> buf(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf.data(), buf.size(), at);
        if (n <= 0) break;
        if (::write(out, buf.data(), static_cast<std::size_t>(n)) != n) break;
        at += n;
    }
    ::close(out);
    ::rename(tmp.c_str(), to.c_str());
}

inline void WriteManifest(const std::string& folder, ino_t ino) {
    std::ostringstream text;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            struct stat st {};
            if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) text << st.st_ino << " " << name << "\n";
        }
        ::closedir(d);
    }
    std::ofstream(gStore + "/d-" + std::to_string(ino)) << text.str();
}

inline void Record(int fd) {
    if (gStore.empty()) return;
    const std::string path = PathOfFd(fd);
    if (!Watched(path)) return;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    if (S_ISDIR(st.st_mode)) WriteManifest(path, st.st_ino);
    else if (S_ISREG(st.st_mode)) CopyBytes(fd, gStore + "/f-" + std::to_string(st.st_ino));
}

// Everything in the watched folders counts as synced now.
inline void Settle() {
    for (const auto& folder : gWatched) {
        struct stat fst {};
        if (::stat(folder.c_str(), &fst) != 0) continue;
        WriteManifest(folder, fst.st_ino);
        for (const auto& e : fs::directory_iterator(folder)) {
            if (!e.is_regular_file()) continue;
            const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            struct stat st {};
            ::fstat(fd, &st);
            CopyBytes(fd, gStore + "/f-" + std::to_string(st.st_ino));
            ::close(fd);
        }
    }
}

// The file `name` of `folder` counts as synced, under its name, now (the
// other names and files of the folder as they were).
inline void SettleOne(const fs::path& folder, const std::string& name) {
    if (gStore.empty()) return;
    struct stat fst {}, st {};
    if (::stat(folder.c_str(), &fst) != 0 || ::stat((folder / name).c_str(), &st) != 0) return;
    const std::string manifest = gStore + "/d-" + std::to_string(fst.st_ino);
    std::map<std::string, std::string> names;
    {
        std::ifstream in(manifest);
        std::string ino, n;
        while (in >> ino && std::getline(in >> std::ws, n)) names[n] = ino;
    }
    names[name] = std::to_string(st.st_ino);
    std::ostringstream text;
    for (const auto& [n, i] : names) text << i << " " << n << "\n";
    std::ofstream(manifest) << text.str();
    const int fd = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    CopyBytes(fd, gStore + "/f-" + std::to_string(st.st_ino));
    ::close(fd);
}

// Every watched folder as its last synced names and bytes left it.
inline void PowerCut() {
    for (const auto& folder : gWatched) {
        struct stat fst {};
        if (::stat(folder.c_str(), &fst) != 0) continue;
        std::ifstream in(gStore + "/d-" + std::to_string(fst.st_ino));
        std::map<std::string, std::string> names;  // name -> inode
        std::string ino, name;
        while (in >> ino && std::getline(in >> std::ws, name)) names[name] = ino;
        std::vector<fs::path> present;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) present.push_back(e.path());
        std::map<std::string, Bytes> contents;
        for (const auto& [n, i] : names) contents[n] = ReadAll(gStore + "/f-" + i);
        // A file whose synced name still names it keeps its number (and birth
        // time): a power cut renumbers nothing. Only names that did not last
        // go, and files that lost theirs come back as new files.
        for (const auto& p : present) {
            struct stat st {};
            const auto it = names.find(p.filename().string());
            if (it == names.end() || ::stat(p.c_str(), &st) != 0 || std::to_string(st.st_ino) != it->second) fs::remove(p);
        }
        for (const auto& [n, bytes] : contents) WriteAllTo(fs::path(folder) / n, bytes);
    }
    Settle();
}

}  // namespace durable

}  // namespace explorer
