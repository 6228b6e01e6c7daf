// The store of changed blocks: found, listed in order, and kept where they are,
// for block numbers spread over pages of the table and words of its bits.
#include "disc/held_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

std::vector<std::int64_t> HeldInOrder(const HeldBlocks& held) {
    std::vector<std::int64_t> out;
    for (const auto& [block, bytes] : held) out.push_back(block);
    return out;
}

TEST(HeldBlocks, ListsFindsAndKeepsBlocksInOrder) {
    // Neighbours of word, page and table boundaries, inserted out of order,
    // and the largest block a 4 GiB image has.
    const std::vector<std::int64_t> blocks = {4194303, 1024, 0, 63, 64, 1023, 65535, 65536, 1025, 2047, 5000000, 4095, 1};
    HeldBlocks held;
    std::set<std::int64_t> model;
    for (const std::int64_t b : blocks) {
        auto [it, made] = held.try_emplace(b, 1024);
        ASSERT_TRUE(made);
        ASSERT_EQ(it->first, b);
        ASSERT_EQ(it->second.size(), 1024u);
        std::memset(it->second.data(), static_cast<int>(b & 255), 1024);
        model.insert(b);
    }
    EXPECT_FALSE(held.try_emplace(65535, 1024).second);
    EXPECT_EQ(held.size(), model.size());
    EXPECT_EQ(HeldInOrder(held), std::vector<std::int64_t>(model.begin(), model.end()));
    EXPECT_EQ(held.rbegin()->first, 5000000);
    // Every block still holds what was written into it: none shares memory.
    for (const std::int64_t b : blocks) {
        const auto it = held.find(b);
        ASSERT_NE(it, held.end());
        EXPECT_EQ(it->second[0], b & 255);
        EXPECT_EQ(it->second[1023], b & 255);
    }
    for (const std::int64_t probe : {-5, 0, 2, 62, 65, 1022, 1026, 2048, 4096, 65534, 65537, 4194304, 5000001, 9999999}) {
        const auto it = held.lower_bound(probe);
        const auto want = model.lower_bound(probe);
        if (want == model.end()) {
            EXPECT_EQ(it, held.end()) << probe;
        } else {
            ASSERT_NE(it, held.end()) << probe;
            EXPECT_EQ(it->first, *want) << probe;
        }
        EXPECT_EQ(held.find(probe) != held.end(), model.count(probe) == 1) << probe;
    }
    held.clear();
    EXPECT_TRUE(held.empty());
    EXPECT_EQ(held.begin(), held.end());
    EXPECT_EQ(held.rbegin(), held.end());
    EXPECT_EQ(held.find(0), held.end());
}

TEST(HeldBlocks, ManyBlocksOfACardStayApartAfterReuse) {
    HeldBlocks held;
    std::mt19937 rng(3);
    for (int round = 0; round < 2; ++round) {
        std::set<std::int64_t> model;
        for (int i = 0; i < 20000; ++i) {
            const std::int64_t b = rng() % 600000;
            auto [it, made] = held.try_emplace(b, 2048);
            EXPECT_EQ(made, model.insert(b).second);
            if (made) std::memcpy(it->second.data(), &b, sizeof b);
        }
        EXPECT_EQ(HeldInOrder(held), std::vector<std::int64_t>(model.begin(), model.end()));
        for (const auto& [block, bytes] : held) {
            std::int64_t stored = 0;
            std::memcpy(&stored, bytes.data(), sizeof stored);
            ASSERT_EQ(stored, block);
        }
        held.clear();
    }
}

}  // namespace
