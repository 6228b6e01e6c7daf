// Random bytes through the BASIC listing and the hex and text views: they end,
// and their output keeps its shape. Seeded, a fixed number of rounds.
#include <gtest/gtest.h>

#include <random>

#include "capture_sink.h"
#include "viewer/basic_listing.h"
#include "viewer/text_views.h"

TEST(view_fuzz, random_bytes_end_and_keep_their_shape) {
    std::mt19937 rng(20261212);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bytes(rng() % 600);
        for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
        if (!bytes.empty() && rng() % 2) bytes[0] = 0x0D;
        std::vector<std::uint8_t> after(rng() % 5);
        for (auto& b : after) b = static_cast<std::uint8_t>(rng());
        const auto subject = SubjectOf("F", bytes, after);

        CaptureSink basic;
        viewer::ShowBasic(subject, basic);
        for (const auto& line : basic.chunks) {
            if (line == "This does not appear to be a BASIC program") continue;
            ASSERT_GE(line.size(), 7u);
            ASSERT_EQ(line[5], ' ');
            ASSERT_EQ(line.back(), '\r');
        }
        // Every listed line consumed at least four bytes of the file.
        ASSERT_LE(basic.chunks.size() * 4, bytes.size() + 4);

        CaptureSink hex;
        viewer::ShowHex(subject, hex);
        ASSERT_EQ(hex.chunks.size(), (bytes.size() + 15) / 16);
        for (const auto& line : hex.chunks) ASSERT_LE(line.size(), 75u);

        CaptureSink text;
        viewer::ShowText(subject, text);
        std::size_t shown = 0;
        for (const auto& c : text.chunks) shown += c.size();
        ASSERT_EQ(shown, bytes.size() - static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
    }
}
