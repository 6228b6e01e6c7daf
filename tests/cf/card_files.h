// Cards for the card tests: sparse regular files offered to the card scan
// through the injectable candidate lister, read and written here with plain
// POSIX calls as the independent view of the device.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disc/cf_devices.h"

namespace cardtest {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

constexpr std::int64_t kMiB = std::int64_t(1) << 20;
constexpr std::int64_t kGiB = std::int64_t(1) << 30;

class CardFile {
public:
    // A sparse file of `bytes` bytes (no disc space is used until written).
    CardFile(fs::path path, std::int64_t bytes) : mPath(std::move(path)) {
        const int fd = ::open(mPath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, bytes), 0);
        ::close(fd);
    }
    const fs::path& path() const { return mPath; }
    std::string Spec(int partition) const { return mPath.string() + "," + std::to_string(partition); }

    Bytes Read(std::int64_t at, std::size_t n) const {
        Bytes b(n);
        const int fd = ::open(mPath.c_str(), O_RDONLY);
        const ssize_t got = ::pread(fd, b.data(), n, at);
        ::close(fd);
        b.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return b;
    }
    void Write(std::int64_t at, const Bytes& b) const {
        const int fd = ::open(mPath.c_str(), O_RDWR);
        EXPECT_EQ(::pwrite(fd, b.data(), b.size(), at), static_cast<ssize_t>(b.size()));
        ::close(fd);
    }
    void Fill(std::int64_t at, std::size_t n, std::uint8_t value) const { Write(at, Bytes(n, value)); }
    std::int64_t Size() const { return static_cast<std::int64_t>(fs::file_size(mPath)); }

    // ADFS bytes of partition p: the low byte of every 16-bit word from p GiB on.
    Bytes ReadDisc(int p, std::int64_t offset, std::size_t n) const {
        const Bytes words = Read(p * kGiB + 2 * offset, 2 * n);
        Bytes out(n, 0);
        for (std::size_t i = 0; i < n && 2 * i < words.size(); ++i) out[i] = words[2 * i];
        return out;
    }
    // Puts disc bytes into the low bytes of the words, the high bytes set to `high`.
    void WriteDisc(int p, std::int64_t offset, const Bytes& disc, std::uint8_t high = 0) const {
        Bytes words(2 * disc.size(), high);
        for (std::size_t i = 0; i < disc.size(); ++i) words[2 * i] = disc[i];
        Write(p * kGiB + 2 * offset, words);
    }
    // Just the four bytes of "Hugo" at disc bytes 513 to 516: what the scan looks for.
    void MarkADFS(int p) const { WriteDisc(p, 513, Bytes{'H', 'u', 'g', 'o'}); }

private:
    fs::path mPath;
};

// Offers exactly these paths as candidate cards for as long as it lives.
class Candidates {
public:
    explicit Candidates(std::vector<fs::path> paths) {
        cf::SetDeviceLister([paths] { return paths; });
    }
    ~Candidates() { cf::SetDeviceLister({}); }
};

inline Bytes ReadWholeFile(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    if (ec) return {};
    Bytes b(static_cast<std::size_t>(size));
    const int fd = ::open(p.c_str(), O_RDONLY);
    const ssize_t got = ::pread(fd, b.data(), b.size(), 0);
    ::close(fd);
    b.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return b;
}

}  // namespace cardtest
