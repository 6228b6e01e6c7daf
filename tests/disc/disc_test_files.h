// Files and bytes for the tests of saving images in place: whole files read
// and rewritten, seeded filler bytes, and what a folder holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "disc/module1.h"
#include "disc/my_disc_img.h"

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
