// The rules every catalogue editor shares: sequence numbers, name fields, the two
// character rules, sorted insertion, first-fit allocation and the map write-back.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/edit_rules.h"
#include "catalogue_fixture.h"

namespace {

using namespace cattest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The number before and after one edit, each byte holding two decimal digits.
struct SequenceCase {
    std::uint8_t before, after;
};
class SequenceBumpTest : public CatalogueTest, public ::testing::WithParamInterface<SequenceCase> {};

// The copy is given a different value first, so a bump that started from it would give 0x43
// instead of the expected number.
TEST_P(SequenceBumpTest, BumpsBothCopiesFromTheMaster) {
    ImageBuilder img(640);
    img.Poke8(2 * 256, GetParam().before);
    img.Poke8(2 * 256 + 1274, 0x42);  // the copy is only written, never read
    Load(img);
    EXPECT_EQ(catalogue::SequenceBump(2), GetParam().after);
    EXPECT_EQ(Byte(2 * 256), GetParam().after);
    EXPECT_EQ(Byte(2 * 256 + 1274), GetParam().after);
    EXPECT_TRUE(Module1::gDirty);
}

// The byte is read as tens and ones, increased and reduced to two digits. 0x99 is followed by
// 0x00, and digits above nine count at their value: 0xFF is 15 * 10 + 15 = 165, plus one is 166,
// which leaves 0x66. 0x1A is 20 and gives 0x21.
INSTANTIATE_TEST_SUITE_P(Table, SequenceBumpTest,
                         ::testing::Values(SequenceCase{0x00, 0x01}, SequenceCase{0x09, 0x10},
                                           SequenceCase{0x98, 0x99}, SequenceCase{0x99, 0x00},
                                           SequenceCase{0xFF, 0x66}, SequenceCase{0x1A, 0x21}));

// A name of ten characters fills the field and has no CR, so a reader must stop after ten bytes by
// itself. At nine the CR takes the last byte.
TEST(NameField, CutsToTenAndEndsShortNamesWithCrThenNuls) {
    using F = std::array<std::uint8_t, 10>;
    EXPECT_EQ(catalogue::NameField("ABC"), (F{'A', 'B', 'C', 13, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(catalogue::NameField("ABCDEFGHI"), (F{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 13}));
    EXPECT_EQ(catalogue::NameField("ABCDEFGHIJ"), (F{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_EQ(catalogue::NameField("ABCDEFGHIJK"), (F{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_EQ(catalogue::NameField(""), (F{13, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Characters are counted after the mapping, not as bytes. The last case has eleven two-byte
// characters and gives ten underscores, where a cut at ten bytes would give five. A byte that
// starts no valid sequence counts as one character, as in the Latin-1 case.
TEST(StorableName, MapsEveryCharacterOutsidePrintableAsciiToUnderscore) {
    struct Case {
        std::string in, out;
    };
    // Some literals are written in two parts because a hex escape takes in all the hex digits that
    // follow, so a 5 or a C right behind it would become part of the byte.
    const Case cases[] = {
        {"GAMES", "GAMES"},
        {"Caf\xC3\xA9", "Caf_"},             // one UTF-8 character, one "_"
        {"\xE2\x82\xAC" "5", "_5"},           // a three-byte sequence
        {"A\rB\x01" "C", "A_B_C"},            // CR would end the name early
        {std::string("A\0B", 3), "A_B"},
        {"X\x7F", "X_"},                     // DEL is no printable character
        {"\xE9t\xE9", "_t_"},                // Latin-1 bytes, not UTF-8
        {"ABCDEFGHIJKL", "ABCDEFGHIJ"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "__________"},
    };
    for (const auto& c : cases) EXPECT_EQ(catalogue::StorableName(c.in), c.out) << c.in;
}

// The text is what remains after blanks and excess length are gone. It is expected for refused
// input as well, as the message quotes it.
struct RuleCase {
    std::string in;
    std::string text;
    bool legal;
};

// The order of the two steps shows in the first case: the cut to 19 keeps three blanks and 16
// letters, so the title ends at P. Stripping first would have kept all 19 letters, up to S.
TEST(TitleRule, CutsBeforeStrippingAndRefusesItsCharacterSet) {
    const RuleCase cases[] = {
        {"   ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP", true},  // 22 chars: cut to 19, then stripped
        {"  Padded Title  ", "Padded Title", true},
        {"Two Words", "Two Words", true},
        {"Cash$", "Cash$", true},
        {"Del\x7F", "Del\x7F", true},
        {"Has.Stop", "Has.Stop", false},
        {"A-B", "A-B", false},
        {"Tab\tIn", "Tab\tIn", false},
        {"Caf\xC3\xA9", "Caf\xC3\xA9", false},
        {"", "", true},
    };
    for (const auto& c : cases) {
        const auto r = catalogue::TitleRule(c.in);
        EXPECT_EQ(r.text, c.text) << c.in;
        EXPECT_EQ(!r.refusal.has_value(), c.legal) << c.in;
        if (r.refusal) {
            EXPECT_EQ(*r.refusal, "Title " + c.text + " Contains Illegal Characters");
        }
    }
    // Tests each character of the set by itself, so that dropping one from the rule is noticed.
    for (char bad : std::string("-.:*#&@^")) EXPECT_TRUE(catalogue::TitleRule(std::string("A") + bad).refusal) << bad;
}

// Here the blanks go first, so two blanks and twelve letters give ten letters; cutting first would
// leave eight. Blanks inside a name and the dollar sign are refused, though a title may have both.
TEST(NameRule, StripsBeforeCuttingAndRefusesItsCharacterSet) {
    const RuleCase cases[] = {
        {"  ABCDEFGHIJKL", "ABCDEFGHIJ", true},  // 12 chars: the blanks go before the cut
        {"  PROG  ", "PROG", true},
        {"A.B", "A.B", false},  // "." separates path steps
        {"Del\x7F", "Del\x7F", true},
        {"MY FILE", "MY FILE", false},
        {"A-B", "A-B", false},
        {"$", "$", false},
    };
    for (const auto& c : cases) {
        const auto r = catalogue::NameRule(c.in);
        EXPECT_EQ(r.text, c.text) << c.in;
        EXPECT_EQ(!r.refusal.has_value(), c.legal) << c.in;
        if (r.refusal) {
            EXPECT_EQ(*r.refusal, "File " + c.text + " Contains Illegal Characters");
        }
    }
    // The character stands between two letters because a blank at the end would be stripped and
    // never refused.
    for (char bad : std::string(" -:*#$&@^")) EXPECT_TRUE(catalogue::NameRule(std::string("A") + bad + "B").refusal);
}

// Letters are compared as capitals, which decides where they stand against the underscore: z
// counts as 90 and comes before 95, while its own code 122 would come after. The order is strict,
// so equal names sort before each other in neither direction.
TEST(SortOrder, CaseBlindByCodeWithPrefixesFirst) {
    EXPECT_TRUE(catalogue::SortsBefore("abc", "ABD"));
    EXPECT_FALSE(catalogue::SortsBefore("ABC", "abc"));
    EXPECT_TRUE(catalogue::SortsBefore("AB", "ABC"));
    EXPECT_FALSE(catalogue::SortsBefore("ABC", "AB"));
    EXPECT_TRUE(catalogue::SortsBefore("z", "_"));   // Z (90) before _ (95)
    EXPECT_TRUE(catalogue::SortsBefore("1", "A"));
}

class InsertionTest : public CatalogueTest {};

// The result is the slot of an entry with the same name or, failing that, the place for a new one.
// DDDD is longer than DDD and goes behind it to slot 2, while BB is a prefix of BBB and goes in
// front of it to slot 0.
TEST_F(InsertionTest, FindsTheSortedSlotOrTheExistingName) {
    ImageBuilder img(640);
    for (const char* n : {"BBB", "DDD", "FFF"}) img.AddFile("$", {.name = n});
    Load(img);
    struct Case {
        const char* name;
        int slot;
        bool exists;
    } cases[] = {{"AAA", 0, false}, {"ccc", 1, false}, {"ddd", 1, true}, {"DDDD", 2, false}, {"ZZZ", 3, false},
                 {"BB", 0, false}};
    for (const auto& c : cases) {
        const auto at = catalogue::FindInsertionSlot(2, c.name);
        EXPECT_EQ(at.slot, c.slot) << c.name;
        EXPECT_EQ(at.exists, c.exists) << c.name;
    }
}

TEST_F(InsertionTest, EmptyDirectoryUsesSlotZero) {
    Load(ImageBuilder(640));
    EXPECT_EQ(catalogue::FindInsertionSlot(2, "ANY").slot, 0);
}

// The search reads each slot's name as the catalogue readers do: bit 7 of every
// byte cleared, cut at a CR or a NUL, ten characters when neither comes; the
// first empty name ends the list, whatever the slots after it hold; and 47
// names that all sort first leave no slot. Checked on a .dat and on a floppy,
// whose bytes come from two different stores.
TEST_F(InsertionTest, ReadsEachSlotsNameAsTheReadersDoInFullAndDamagedDirectories) {
    // A slot of -1 stands for a name that has no place left.
    struct Case {
        const char* name;
        int slot;
        bool exists;
    };
    // One layout of the root with the searches to run on it; make fills a fresh image for each
    // disc type.
    struct Directory {
        const char* what;
        std::function<void(ImageBuilder&)> make;
        std::vector<Case> cases;
    };
    // The root's slot k lies at 2 * 256 + 5 + 26 * k.
    auto slot = [](int k) { return std::int64_t(2 * 256 + 5 + 26 * k); };
    const Directory directories[] = {
        {"47 names",
         [](ImageBuilder& img) {
             // Numbering from 10 gives every name two digits, so the names sort as they count and
             // slot 23 holds F33. F555 still gets slot 46 in this full directory: finding a slot
             // does not mean there is room, which DirectoryFull has to tell.
             for (int k = 0; k < 47; ++k) img.AddFile("$", {.name = "F" + std::to_string(k + 10)});
         },
         {{"A", 0, false}, {"f33", 23, true}, {"F56", 46, true}, {"F555", 46, false}, {"F57", -1, false}, {"ZZZ", -1, false}}},
        {"names of ten characters",
         [](ImageBuilder& img) {
             // Neither name has a terminator in its field, so reading on would run into the load
             // address. ABCDEFGHIJA is compared at its full eleven characters and falls between
             // the two.
             for (const char* n : {"ABCDEFGHIJ", "ABCDEFGHIK"}) img.AddFile("$", {.name = n});
         },
         {{"abcdefghij", 0, true}, {"ABCDEFGHI", 0, false}, {"ABCDEFGHIJA", 1, false}, {"abcdefghik", 1, true}, {"B", 2, false}}},
        {"bit 7 set in the name bytes, and a name cut by a NUL with bit 7 set",
         [&](ImageBuilder& img) {
             for (const char* n : {"BETA", "DE", "MID"}) img.AddFile("$", {.name = n});
             img.PokeBytes(slot(0), {'B' | 0x80, 'E', 'T' | 0x80, 'A' | 0x80, 13});
             // The third byte is a NUL once bit 7 is cleared, so the name is DE and the X and Y
             // behind it do not count. DEX is therefore new and belongs in slot 2.
             img.PokeBytes(slot(1), {'D', 'E' | 0x80, 0x80, 'X', 'Y', 13});
         },
         {{"beta", 0, true}, {"de", 1, true}, {"DEX", 2, false}, {"mid", 2, true}}},
        {"an empty name (a CR with bit 7 set) before more names",
         [&](ImageBuilder& img) {
             for (const char* n : {"AAA", "BBB", "CCC"}) img.AddFile("$", {.name = n});
             // The name in slot 1 becomes empty and ends the list there, so CCC in slot 2 is not
             // found and would be inserted at slot 1.
             img.PokeBytes(slot(1), {13 | 0x80});
         },
         {{"AAA", 0, true}, {"ZZZ", 1, false}, {"CCC", 1, false}}},
        {"names out of order (slots 1 and 3 swapped): every name is found, a new one goes before the first it sorts before",
         [&](ImageBuilder& img) {
             for (const char* n : {"AAA", "BBB", "CCC", "DDD"}) img.AddFile("$", {.name = n});
             // The order becomes AAA, DDD, CCC, BBB. The search may not stop at the first name
             // that sorts later: bbb passes that point at slot 1 and is still found at slot 3. BB
             // exists nowhere and gets slot 1.
             auto& bytes = img.MutableBytes();
             std::swap_ranges(bytes.begin() + slot(1), bytes.begin() + slot(1) + 26, bytes.begin() + slot(3));
         },
         {{"bbb", 3, true}, {"DDD", 1, true}, {"CCC", 2, true}, {"BB", 1, false}, {"ZZZ", 4, false}}},
    };
    for (const bool hardDisc : {true, false}) {
        for (const auto& d : directories) {
            ImageBuilder img(640);
            d.make(img);
            Load(img.Bytes(), hardDisc);
            for (const auto& c : d.cases) {
                const auto at = catalogue::FindInsertionSlot(2, c.name);
                EXPECT_EQ(at.slot, c.slot) << d.what << ": " << c.name << (hardDisc ? " (.dat)" : " (.adf)");
                EXPECT_EQ(at.exists, c.exists) << d.what << ": " << c.name << (hardDisc ? " (.dat)" : " (.adf)");
            }
        }
    }
}

// An insertion moves the later entries down one slot and a removal moves them up. A gap would cut
// the list short, because the first empty name ends it for the readers.
TEST_F(InsertionTest, InsertAndRemoveKeepTheListWithoutGaps) {
    ImageBuilder img(640);
    for (const char* n : {"B", "D"}) img.AddFile("$", {.name = n});
    Load(img);
    catalogue::Entry e{};
    e[0] = 'C';
    e[1] = 13;
    catalogue::InsertEntry(2, 1, e);
    EXPECT_EQ(Module2::GetName(2, 0), "B");
    EXPECT_EQ(Module2::GetName(2, 1), "C");
    EXPECT_EQ(Module2::GetName(2, 2), "D");
    catalogue::RemoveEntry(2, 0);
    EXPECT_EQ(Module2::GetName(2, 0), "C");
    EXPECT_EQ(Module2::GetName(2, 1), "D");
    EXPECT_EQ(Module2::GetName(2, 2), "");
    // slot 46 is all zeros after a removal
    for (int i = 0; i < 26; ++i) EXPECT_EQ(Byte(2 * 256 + 5 + 26 * 46 + i), 0);
}

// The list has no gaps, so a name in the last slot means all 47 are taken. That slot begins at 5 +
// 26 * 46 = 1201.
TEST_F(InsertionTest, DirectoryFullLooksOnlyAtSlot46IgnoringBit7) {
    ImageBuilder img(640);
    Load(img);
    EXPECT_FALSE(catalogue::DirectoryFull(2));
    Module1::DiscImg->SetData(2 * 256 + 1201, 0x80);  // bit 7 alone: still empty
    EXPECT_FALSE(catalogue::DirectoryFull(2));
    Module1::DiscImg->SetData(2 * 256 + 1201, 'A');
    EXPECT_TRUE(catalogue::DirectoryFull(2));
}

class FirstFitTest : public CatalogueTest {
protected:
    // Sets the runs by hand, which lets a test give the map runs that do not match the disc.
    void LoadRuns(const std::vector<FreeRun>& runs, std::uint32_t total = 640) {
        ImageBuilder img(total);
        img.SetFreeRuns(runs);
        Load(img);
    }
};

// The bytes are rounded up to sectors: 513 need three, so the run of two is passed over. The first
// run that fits wins, not the closest fit, and 1537 bytes need seven sectors, more than any run
// has. An empty file gets the first run.
TEST_F(FirstFitTest, TakesTheFirstRunThatHoldsTheBytes) {
    LoadRuns({{10, 2}, {20, 5}, {40, 6}});
    EXPECT_EQ(catalogue::FirstFit(512), 0);
    EXPECT_EQ(catalogue::FirstFit(513), 1);
    EXPECT_EQ(catalogue::FirstFit(1280), 1);
    EXPECT_EQ(catalogue::FirstFit(1281), 2);
    EXPECT_EQ(catalogue::FirstFit(1537), -1);
    EXPECT_EQ(catalogue::FirstFit(0), 0);
}

// A run that is used up leaves the list and the later ones move up, so the second call with index
// 0 works on {20, 6}. Sectors are taken from the front, which leaves {25, 1}. An index found
// before a call may therefore be wrong after it.
TEST_F(FirstFitTest, ExactRunLeavesTheListLongerRunShrinks) {
    LoadRuns({{10, 5}, {20, 6}, {40, 6}});
    catalogue::TakeFromRun(0, 5);
    EXPECT_THAT(MemoryRuns(), ElementsAre(FreeRun{20, 6}, FreeRun{40, 6}));
    catalogue::TakeFromRun(0, 5);
    EXPECT_THAT(MemoryRuns(), ElementsAre(FreeRun{25, 1}, FreeRun{40, 6}));
}

// Run 0 covers the map and root, run 1 is empty, runs 2 and 3 share sectors 55 to 59, and run 4
// would end at 700 on a disc of 640. Both overlapping runs are passed over, not just the second.
// That leaves run 5, whose five sectors hold exactly 1280 bytes.
TEST_F(FirstFitTest, PassesOverRunsACorruptMapWouldHandOutTwice) {
    // Runs over the map and root, past the total, overlapping each other, and a
    // zero-length run (which holds not even an empty file's sector).
    LoadRuns({{0, 20}, {30, 0}, {50, 10}, {55, 10}, {600, 100}, {100, 5}});
    EXPECT_EQ(catalogue::FirstFit(0), 5);
    EXPECT_EQ(catalogue::FirstFit(1280), 5);
}

// Run 0 covers 8 to 12, and A uses 8 and 9. The map alone cannot show this, so the second search,
// made without the used sectors, still offers run 0.
TEST_F(FirstFitTest, SkipsRunsWhoseSectorsObjectsUse) {
    ImageBuilder img(640);
    img.AddFile("$", {.name = "A", .bytes = Pattern(256 * 3, 1)});  // sectors 7-9
    img.SetFreeRuns({{8, 5}, {20, 10}});                          // run 0 overlaps A
    Load(img);
    const auto used = catalogue::UsedSectors::FromCatalogue();
    EXPECT_EQ(catalogue::FirstFit(256, &used), 1);
    EXPECT_EQ(catalogue::FirstFit(256), 0);
}

// Taking from a run changes the list in memory, and the write-back then puts it on the disc.
// Callers need both steps, in this order.
TEST_F(FirstFitTest, WriteBackLeavesOldSlotsAndFixesBothChecksums) {
    LoadRuns({{10, 5}, {20, 6}, {40, 600}});
    catalogue::TakeFromRun(0, 5);
    catalogue::MapWriteBack();
    EXPECT_EQ(Byte(510), 6);
    EXPECT_THAT(Runs(), ElementsAre(FreeRun{20, 6}, FreeRun{40, 600}));
    // The third slot keeps the bytes of the old last run.
    EXPECT_EQ(LE(6, 3), 40u);
    EXPECT_EQ(LE(256 + 6, 3), 600u);
    const auto bytes = Bytes();
    EXPECT_EQ(bytes[255], testsupport::MapChecksum(bytes.data()));
    EXPECT_EQ(bytes[511], testsupport::MapChecksum(bytes.data() + 256));
}

// Anything but one to eight hex digits gives no value at all, not a partial one: 12G4 does not
// become 0x12, and a leading blank is not skipped.
TEST(HexField, AcceptsOneToEightHexDigits) {
    EXPECT_EQ(catalogue::ParseHexField("00001900"), 0x1900u);
    EXPECT_EQ(catalogue::ParseHexField("FFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(catalogue::ParseHexField("ff"), 0xFFu);
    EXPECT_EQ(catalogue::ParseHexField("123456789"), std::nullopt);
    EXPECT_EQ(catalogue::ParseHexField(""), std::nullopt);
    EXPECT_EQ(catalogue::ParseHexField("12G4"), std::nullopt);
    EXPECT_EQ(catalogue::ParseHexField(" 12"), std::nullopt);
}

// Ranges are given as start and count and may overlap when added, as objects on a damaged disc do.
// An empty range overlaps nothing, even at sector 15, which is in use.
TEST(UsedSectors, OverlapsAndUnusedPieces) {
    catalogue::UsedSectors used;
    used.Add(10, 5);   // 10-14
    used.Add(12, 10);  // 12-21
    used.Add(30, 1);
    EXPECT_FALSE(used.Overlaps(0, 10));
    EXPECT_TRUE(used.Overlaps(0, 11));
    EXPECT_TRUE(used.Overlaps(21, 1));
    EXPECT_FALSE(used.Overlaps(22, 8));
    EXPECT_FALSE(used.Overlaps(15, 0));
    using P = std::pair<std::int64_t, std::int64_t>;
    // The range is 5 to 34. With 10 to 21 and 30 in use, the free pieces are 5 to 9, 22 to 29 and
    // 31 to 34, each given as start and count.
    EXPECT_THAT(used.Unused(5, 30), ElementsAre(P{5, 5}, P{22, 8}, P{31, 4}));
    EXPECT_THAT(used.Unused(12, 5), IsEmpty());
}

}  // namespace
