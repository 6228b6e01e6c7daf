// Saves of a card partition for the card tests: filler bytes, an edit made a
// byte at a time as the editors make them, and a save killed once its journal
// is whole.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "cf/card_files.h"
#include "cf/card_partition.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"
#include "disc/posix_io.h"

namespace cardtest {

// `n` filler bytes, different for each `seed`.
inline Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 131 + seed * 7 + i / 253) & 255);
    return b;
}

// Makes the open disc `after` by writing the bytes where it differs from `before`.
inline void Edit(const Bytes& before, const Bytes& after) {
    MyDiscImg& disc = *Module1::DiscImg;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) disc.SetData(static_cast<std::int64_t>(i), after[i]);
}

// In a child process: opens partition `partition` of `card`, makes its disc
// `after` and saves, killed once the save's journal is whole, just before the
// card is written.
inline void KilledSave(const CardFile& card, int partition, const Bytes& before, const Bytes& after) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!Module2::LoadDisc_CF(card.Spec(partition))) ::_exit(2);
        Edit(before, after);
        const std::string name = card.path().filename().string();
        posix_io::SetFaultHook([name](posix_io::Op op, int fd) {
            char link[64];
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            std::error_code ec;
            if (op == posix_io::Op::kWrite && fd >= 0 && fs::read_symlink(link, ec).filename() == name) ::kill(::getpid(), SIGKILL);
            return false;
        });
        ::_exit(cf::SyncCard() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save was not killed";
}

}  // namespace cardtest
