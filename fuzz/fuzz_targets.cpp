/*
 * Maps target names to entry functions in one table, so a program can run a target it knows only
 * by name. Entries that need just the bytes are wrapped to fit the two-argument signature. The
 * table is built on first use and never changed, so pointers into it stay valid.
 */
#include "fuzz/fuzz_entries.h"

namespace fuzz {
namespace {

// An entry that needs no scratch folder, in the common signature.
template <std::string (*F)(std::span<const std::uint8_t>)>
std::string WithoutScratch(std::span<const std::uint8_t> data, const std::filesystem::path&) {
    return F(data);
}

}  // namespace

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets{
        {"image", ImageRoundTrip},
        {"side_file", SideFile},
        {"prefs", WithoutScratch<Preferences>},
        {"listings", Listings},
        {"basic", WithoutScratch<BasicListing>},
        {"wordwise", WithoutScratch<WordWisePreview>},
        {"text_view", WithoutScratch<TextView>},
        {"hex_view", WithoutScratch<HexView>},
        {"disassembly", WithoutScratch<Disassembly>},
        {"screen", WithoutScratch<ScreenDump>},
        {"teletext", WithoutScratch<TeletextPage>},
        {"link_block", WithoutScratch<LinkBlock>},
        {"journal", SaveJournal},
    };
    return targets;
}

const Target* FindTarget(std::string_view name) {
    for (const Target& t : Targets())
        if (t.name == name) return &t;
    // An unknown name gives null, which callers must test for.
    return nullptr;
}

}  // namespace fuzz
