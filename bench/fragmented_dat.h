// A fragmented 64 MB hard-disc image for the compaction benchmarks: 5,000
// files in 132 directories, laid out in order with gaps of equal size between
// them, the first gap near the start so that nearly every byte moves.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace bench {

constexpr std::uint32_t kFragmentedTotal = 262144;  // 64 MB
constexpr int kFragmentedFiles = 5000;

struct Fragmented {
    std::vector<std::uint8_t> bytes;
    std::int64_t firstGap = 0;  // sectors before the first gap
    std::int64_t gapSize = 0;
    std::int64_t usedEnd = 0;   // sector after the last object
};

// 12 directories of 10 subdirectories; files of 1 to 95 sectors laid out in
// order, with `gaps` gaps of equal size spread between them.
inline Fragmented Build(int gaps) {
    testsupport::ImageBuilder img(kFragmentedTotal);
    std::vector<std::string> dirs;
    for (int d = 0; d < 12; ++d) {
        const std::string top = "T" + std::to_string(d);
        img.AddDirectory("$", testsupport::DirSpec{.name = top});
        for (int s = 0; s < 10; ++s) {
            img.AddDirectory("$." + top, testsupport::DirSpec{.name = "S" + std::to_string(s)});
            dirs.push_back("$." + top + ".S" + std::to_string(s));
        }
    }
    std::mt19937 rng(7);
    std::vector<std::uint32_t> sizes(kFragmentedFiles);
    std::int64_t used = 0;
    for (auto& s : sizes) {
        s = 1 + rng() % 95;
        used += s;
    }
    Fragmented f;
    const std::int64_t dirEnd = 7 + 132 * 5;
    f.gapSize = (kFragmentedTotal - dirEnd - used) / (gaps + 1);
    const int perGap = kFragmentedFiles / (gaps + 1);
    std::uint32_t at = static_cast<std::uint32_t>(dirEnd);
    for (int i = 0; i < kFragmentedFiles; ++i) {
        if (i > 0 && i % perGap == 0 && i / perGap <= gaps) {
            if (f.firstGap == 0) f.firstGap = at;
            at += static_cast<std::uint32_t>(f.gapSize);
        }
        std::vector<std::uint8_t> data(sizes[i] * 256, static_cast<std::uint8_t>(i));
        img.AddFile(dirs[static_cast<std::size_t>(i) % dirs.size()],
                    {.name = "F" + std::to_string(i), .bytes = std::move(data), .start = at});
        at += sizes[i];
    }
    f.usedEnd = at;
    f.bytes = img.Bytes();
    return f;
}

// The yardstick of a compaction: the used runs of `f` (with `gaps` gaps) read
// from `in` and written once, packed, from the start of `out`: the catalogue
// and the files before the first gap, then the files between the gaps.
inline void CopyUsedRuns(int in, int out, const Fragmented& f, int gaps, std::vector<std::uint8_t>& buffer) {
    std::int64_t to = 0;
    auto copy = [&](std::int64_t from, std::int64_t bytes) {
        for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(buffer.size())) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), bytes - done));
            if (::pread(in, buffer.data(), n, from + done) != static_cast<ssize_t>(n)) std::abort();
            if (::pwrite(out, buffer.data(), n, to) != static_cast<ssize_t>(n)) std::abort();
            to += static_cast<std::int64_t>(n);
        }
    };
    const std::int64_t used = f.usedEnd - gaps * f.gapSize;
    copy(0, f.firstGap * 256);
    copy((f.firstGap + f.gapSize) * 256, (used - f.firstGap) * 256);
}

inline const Fragmented& Image(int gaps) {
    static std::map<int, Fragmented> images;
    auto it = images.find(gaps);
    if (it == images.end()) it = images.emplace(gaps, Build(gaps)).first;
    return it->second;
}

}  // namespace bench
