// A hard-disc image of random sectors for the save benchmarks: the map's total
// covers the whole file and it lists no free run, so the disc reads as full.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace bench {

inline std::filesystem::path MakeRandomDat(const std::filesystem::path& folder, std::int64_t bytes) {
    std::vector<std::uint8_t> b(static_cast<std::size_t>(bytes));
    std::mt19937 rng(1);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    const std::int64_t total = bytes / 256;
    b[252] = total & 255;
    b[253] = (total >> 8) & 255;
    b[254] = (total >> 16) & 255;
    b[510] = 0;
    const auto path = folder / "disc.dat";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return path;
}

}  // namespace bench
