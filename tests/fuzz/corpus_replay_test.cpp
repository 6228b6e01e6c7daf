// Every seed of the fuzz corpus, and every valid input kept for the purpose,
// goes through the same function its libFuzzer target calls, so a seed that
// breaks a check, or a check that refuses ordinary input, fails here in every
// build.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "fuzz/fuzz_entries.h"
#include "support/catalogue_checker.h"
#include "support/temp_dir.h"

namespace {

const std::filesystem::path kFuzz = SECTROVE_FUZZ_FOLDER;

std::vector<std::uint8_t> Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls the target's entry on every file of folder/<target>; returns how many there were.
int Replay(const fuzz::Target& target, const std::filesystem::path& folder) {
    int seeds = 0;
    std::error_code ec;
    for (const auto& item : std::filesystem::directory_iterator(folder / target.name, ec)) {
        TempDir scratch;
        EXPECT_EQ(target.entry(Read(item.path()), scratch.path()), "") << target.name << ": " << item.path().filename();
        ++seeds;
    }
    return seeds;
}

class EveryTarget : public ::testing::TestWithParam<fuzz::Target> {};

}  // namespace

namespace fuzz {
// Targets by name in test output.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
}  // namespace fuzz

namespace {

TEST_P(EveryTarget, HoldsOnItsSeeds) { EXPECT_GE(Replay(GetParam(), kFuzz / "corpus"), 3); }

TEST_P(EveryTarget, HoldsOnValidInput) { EXPECT_GE(Replay(GetParam(), kFuzz / "valid"), 2); }

INSTANTIATE_TEST_SUITE_P(Fuzz, EveryTarget, ::testing::ValuesIn(fuzz::Targets()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every corpus folder belongs to a target, and the names are unique.
TEST(FuzzCorpus, EveryFolderHasATarget) {
    std::set<std::string> names;
    for (const auto& t : fuzz::Targets()) EXPECT_TRUE(names.insert(std::string(t.name)).second) << t.name;
    for (const char* kind : {"corpus", "valid"}) {
        for (const auto& item : std::filesystem::directory_iterator(kFuzz / kind))
            EXPECT_TRUE(names.count(item.path().filename().string())) << kind << "/" << item.path().filename();
    }
}

TEST(FuzzCorpus, ImageSeedsAreMany) {
    int seeds = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(kFuzz / "corpus" / "image")) ++seeds;
    EXPECT_GE(seeds, 15);
}

// The round trip really runs: the edited disc was saved, and an independent
// reading of the saved file finds the new directory, and "!BOOT" gone (renamed,
// then removed).
TEST(FuzzCorpus, TheSoundImageIsEditedAndSaved) {
    TempDir scratch;
    ASSERT_EQ(fuzz::ImageRoundTrip(Read(kFuzz / "corpus" / "image" / "sound_adf"), scratch.path()), "");
    std::vector<std::string> paths;
    for (const auto& item : testsupport::ListTree(Read(scratch / "first.adf"))) paths.push_back(item.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"$.FUZZ", "$.GAMES", "$.GAMES.ELITE"}));
}

}  // namespace
