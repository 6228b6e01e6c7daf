// Every seed of the fuzz corpus goes through the same function its libFuzzer
// target calls, so a seed that breaks a check fails here in every build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "support/catalogue_checker.h"
#include "support/temp_dir.h"

namespace {

std::filesystem::path CorpusFolder(const std::string& target) {
    return std::filesystem::path(SECTROVE_FUZZ_CORPUS) / target;
}

std::vector<std::uint8_t> Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls `entry` on every file of the target's corpus; returns how many there were.
template <class Entry>
int Replay(const std::string& target, Entry entry) {
    int seeds = 0;
    for (const auto& item : std::filesystem::directory_iterator(CorpusFolder(target))) {
        const auto bytes = Read(item.path());
        EXPECT_EQ(entry(bytes), "") << item.path().filename();
        ++seeds;
    }
    return seeds;
}

TEST(FuzzCorpus, ImagesRoundTrip) {
    const int seeds = Replay("image", [](const std::vector<std::uint8_t>& bytes) {
        TempDir scratch;
        return fuzz::ImageRoundTrip(bytes, scratch.path());
    });
    EXPECT_GE(seeds, 15);
}

TEST(FuzzCorpus, SideFiles) {
    EXPECT_GE(Replay("side_file", [](const std::vector<std::uint8_t>& bytes) { return fuzz::SideFile(bytes); }), 8);
}

TEST(FuzzCorpus, PreferenceDocuments) {
    EXPECT_GE(Replay("prefs", [](const std::vector<std::uint8_t>& bytes) { return fuzz::Preferences(bytes); }), 8);
}

// The round trip really runs: the edited disc was saved, and an independent
// reading of the saved file finds the new directory, and "!BOOT" gone (renamed,
// then removed).
TEST(FuzzCorpus, TheSoundImageIsEditedAndSaved) {
    TempDir scratch;
    ASSERT_EQ(fuzz::ImageRoundTrip(Read(CorpusFolder("image") / "sound_adf"), scratch.path()), "");
    std::vector<std::string> paths;
    for (const auto& item : testsupport::ListTree(Read(scratch / "first.adf"))) paths.push_back(item.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"$.FUZZ", "$.GAMES", "$.GAMES.ELITE"}));
}

}  // namespace
