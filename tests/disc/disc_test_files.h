// Files and bytes for the disc tests: whole files read and rewritten, seeded
// filler bytes, what a folder holds, the discs the journal tests save, and
// where a save's journal lies.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "support/image_builder.h"

namespace disctest {

inline std::vector<std::uint8_t> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Rewrites the file in place (same inode), as `cp` over it does.
inline void WriteFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// `n` filler bytes, different for each `seed` and the same in every run.
inline std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// The names in a folder, sorted.
inline std::vector<std::string> Entries(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The name a descriptor was opened by (the last part of its path).
inline std::string NameOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    std::error_code ec;
    return std::filesystem::read_symlink(link, ec).filename().string();
}

// Bytes as lower-case hex, two digits each, as digests are usually written.
inline std::string Hex(std::span<const std::uint8_t> bytes) {
    std::string s;
    char b[3];
    for (auto c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        s += b;
    }
    return s;
}

// Where the journal of a save of the image file `image` lies: beside it, hidden.
inline std::filesystem::path JournalOf(const std::filesystem::path& image) {
    return image.parent_path() / ("." + image.filename().string() + ".sectrove-journal");
}

// A 1 MB disc with a directory and three files; the same disc as a user's edits
// leave it (a new directory holding a new file, a new title, bytes changed in
// the middle of a file); and another disc altogether.
struct Discs {
    std::vector<std::uint8_t> before, after, other;
};

inline Discs MakeDiscs() {
    testsupport::ImageBuilder img(4224);
    img.AddDirectory("$", "GAMES");
    img.AddFile("$", {.name = "!BOOT", .bytes = Pattern(300, 1)});
    img.AddFile("$.GAMES", {.name = "ELITE", .bytes = Pattern(20000, 2)});
    img.AddFile("$", {.name = "BIG", .bytes = Pattern(200000, 3)});
    Discs d;
    d.before = img.Bytes();
    img.AddDirectory("$.GAMES", "NEW");
    img.AddFile("$.GAMES.NEW", {.name = "DATA", .bytes = Pattern(70000, 4)});
    img.SetTitle("$", "Edited");
    img.PokeBytes(img.StartSector("$.BIG") * 256 + 1000, Pattern(5000, 5));
    d.after = img.Bytes();
    testsupport::ImageBuilder another(4224);
    another.AddFile("$", {.name = "OTHER", .bytes = Pattern(300000, 6)});
    another.SetTitle("$", "Another");
    d.other = another.Bytes();
    return d;
}

// Makes the open disc `to` by writing the bytes where it differs from `from`.
inline void Edit(const std::vector<std::uint8_t>& from, const std::vector<std::uint8_t>& to) {
    MyDiscImg& disc = *Module1::DiscImg;
    for (std::size_t i = 0; i < to.size();) {
        if (to[i] == from[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < to.size() && to[j] != from[j]) ++j;
        disc.WriteBytes(static_cast<std::int64_t>(i), std::span(to).subspan(i, j - i));
        i = j;
    }
}

}  // namespace disctest
