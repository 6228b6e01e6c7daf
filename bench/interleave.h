// Runs a command and its yardsticks in turn, round after round, in one
// benchmark: A B A B ... so that both meet the same load of a shared machine,
// and reports the ratios of their times round by round (min and median).
//
// Each contender has an untimed set-up, which must leave nothing for the timed
// part to pay for (whatever it writes it syncs), the timed run, and an untimed
// check and tidy-up. The first `warm` rounds warm both and are not counted.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Contender {
    std::string name;
    std::function<void()> setUp = [] {};
    std::function<void()> run;
    // False: the run did not do its work, and the benchmark stops with an error.
    std::function<bool()> after = [] { return true; };
};

inline double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Contender 0 is the command; each other one a yardstick it is measured against.
// Set the rounds with ->Iterations(warm + counted) and ->UseManualTime(): the
// time reported is the command's.
inline void Interleave(benchmark::State& state, const std::vector<Contender>& contenders, int warm = 2) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> ms(contenders.size());
    int round = 0;
    for (auto _ : state) {
        double commandSeconds = 0;
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            const Contender& k = contenders[c];
            k.setUp();
            const auto t0 = Clock::now();
            k.run();
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            if (!k.after()) {
                state.SkipWithError((k.name + " did not do its work").c_str());
                return;
            }
            if (c == 0) commandSeconds = s;
            if (round >= warm) ms[c].push_back(s * 1000);
        }
        state.SetIterationTime(commandSeconds);
        ++round;
    }
    if (ms[0].empty()) return;
    std::string line = contenders[0].name + " median " + std::to_string(Median(ms[0])) + " ms";
    state.counters["cmd_ms"] = Median(ms[0]);
    for (std::size_t c = 1; c < contenders.size(); ++c) {
        std::vector<double> ratios;
        for (std::size_t i = 0; i < ms[0].size(); ++i) ratios.push_back(ms[0][i] / ms[c][i]);
        const double lo = *std::min_element(ratios.begin(), ratios.end());
        const double mid = Median(ratios);
        const std::string tag = contenders.size() > 2 ? std::to_string(c) : "";
        state.counters["yard" + tag + "_ms"] = Median(ms[c]);
        state.counters["ratio" + tag + "_min"] = lo;
        state.counters["ratio" + tag + "_med"] = mid;
        char buf[200];
        std::snprintf(buf, sizeof buf, "; vs %s (median %.2f ms): ratio min %.2f, median %.2f", contenders[c].name.c_str(),
                      Median(ms[c]), lo, mid);
        line += buf;
    }
    std::fprintf(stderr, "%s (%zu rounds)\n", line.c_str(), ms[0].size());
}

// Writes `n` bytes at `offset` of `path` (made when missing) and syncs them.
inline void WriteSynced(const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t n, std::int64_t offset = 0,
                        bool truncate = false) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | (truncate ? O_TRUNC : 0) | O_CLOEXEC, 0600);
    std::size_t done = 0;
    while (fd >= 0 && done < n) {
        const ssize_t k = ::pwrite(fd, bytes + done, n - done, offset + static_cast<std::int64_t>(done));
        if (k <= 0) break;
        done += static_cast<std::size_t>(k);
    }
    if (fd < 0 || done != n || ::fdatasync(fd) != 0) std::abort();
    ::close(fd);
}

// Syncs a folder: names made, renamed or removed in it by a set-up or a
// tidy-up are on disc before the next timed run.
inline void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ::fsync(fd);
    if (fd >= 0) ::close(fd);
}

}  // namespace bench
