// Seeded random input for the reader: it must answer, never crash, leave the
// target untouched when it answers false, and whatever it reads must write and
// read again to the same document.
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "prefs/text_forms.h"
#include "prefs/xml_dictionary.h"
#include "value_dump.h"

using typed::Value;

namespace {

// Feeds the reader random and mutated text and checks properties that must hold for any input
// instead of fixed results. A Fuzzer makes each input, RunFor passes it to CheckOne with the round
// and the text attached to failures, and CheckOne loads it into a marked dictionary, then compares
// dumps or exports and reloads. The last test goes past documents and calls the number, date,
// colour and Base64 readers directly. Each test builds its own Fuzzer from this seed plus its own
// offset, so no test's inputs depend on another's.
constexpr std::uint32_t kSeed = 0x5EC7;
// Rounds per test: the same inputs on every machine.
constexpr int kRounds = 20000;

// A document of every kind the writer knows, as the mutations' starting point.
std::string Seed(bool plist) {
    typed::Dictionary d;
    d.Set("nil", Value());
    d.Set("int", Value::FromInt32(-42));
    d.Set("wide", Value::FromInt64(1LL << 40));
    d.Set("real", Value::FromDouble(2.5));
    d.Set("date", Value::FromDate(typed::Date{1709214307}));
    d.Set("text", Value::FromString(" a & b < c "));
    d.Set("yes", Value::FromBool(true));
    d.Set("colour", Value::FromColour(typed::Colour{0xABCDEF}));
    d.Set("data", Value::FromBytes(typed::ByteBlock{std::vector<std::uint8_t>(80, 0x5A)}));
    auto inner = typed::MakeDictionary();
    inner->Set("k", Value::FromString("v"));
    auto list = typed::MakeCollection();
    list->items.push_back(Value::FromDictionary(inner));
    list->items.push_back(Value::FromInt32(7));
    d.Set("list", Value::FromCollection(list));
    return XMLDictionary::ExportXMLString(d, plist);
}

// Inserting whole tokens reaches states single-byte edits rarely do: an unclosed comment or CDATA
// section, a reference to character zero, a number too large for 64 bits, bytes that are not
// UTF-8.
const std::vector<std::string> kTokens = {
    "<", ">", "</", "/>", "<key>", "</key>", "<dict>", "</dict>", "<array>", "</array>", "<integer>",
    "</integer>", "<string>", "</string>", "<data>", "</data>", "<real>", "<date>", "<color>", "<true/>",
    "<null/>", "<file>", "&amp;", "&#13;", "&#x0;", "<!--", "-->", "<![CDATA[", "]]>", "=", "\"", "#",
    "9999999999999999999999", "-", ".", "e", "\t", "\n", "\r", " ", "\xff", "\xc3", "version=\"9\"",
};

class Fuzzer {
public:
    explicit Fuzzer(std::uint32_t seed) : mRng(seed) {}

    std::string RandomBytes() {
        std::string s(Pick(0, 200), '\0');
        for (char& c : s) c = static_cast<char>(Pick(0, 255));
        return s;
    }

    std::string Mutate(std::string s) {
        const int edits = Pick(1, 3);
        for (int i = 0; i < edits; ++i) {
            // Both ends are possible, so for 5 characters this gives 0 to 5. Position 5 is legal
            // for erase, insert, substr and resize, but not for writing a byte, hence the check
            // below.
            const std::size_t at = s.empty() ? 0 : Pick(0, static_cast<int>(s.size()));
            const int what = Pick(0, 9);
            if (what <= 2) {  // change a byte
                if (at < s.size()) s[at] = static_cast<char>(Pick(0, 255));
            } else if (what <= 4) {  // delete a run
                s.erase(at, Pick(1, 20));
            } else if (what <= 6) {  // insert a token
                s.insert(at, kTokens[Pick(0, static_cast<int>(kTokens.size()) - 1)]);
            } else if (what == 7) {  // duplicate a run
                s.insert(at, s.substr(at, Pick(1, 60)));
            } else if (what == 8) {  // move a run elsewhere
                // substr stops at the end of the text: with 100 characters, at = 90 and a pick of
                // 40, the run is 10 long. The new place is then picked in the 90 that remain.
                const std::string run = s.substr(at, Pick(1, 40));
                s.erase(at, run.size());
                s.insert(s.empty() ? 0 : Pick(0, static_cast<int>(s.size())), run);
            } else {  // truncate
                s.resize(at);
            }
        }
        return s;
    }

    // Both bounds are included and lo must not exceed hi, so callers that pass size() - 1 need a
    // container that is not empty.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRng); }

private:
    // Each pick advances this state, so the input of a round depends on all rounds before it; to
    // repeat one, run the test from its start.
    std::mt19937 mRng;
};

// Reads text into a dictionary holding a marker and checks the outcome; true
// when the text was read.
bool CheckOne(const std::string& text) {
    typed::Dictionary d;
    // With an empty target, a reader that cleared the dictionary before refusing would go
    // unnoticed.
    d.Set("marker", Value::FromString("kept"));
    const std::string before = Dump(d);
    if (!XMLDictionary::LoadXML(d, std::string_view(text))) {
        EXPECT_EQ(Dump(d), before) << "a refused document changed the target";
        return false;
    }
    // The input itself is no yardstick, as it may hold comments or values that are passed over.
    // The first export is, and the second must equal it.
    const std::string first = XMLDictionary::ExportXMLString(d, false);
    typed::Dictionary again;
    EXPECT_TRUE(XMLDictionary::LoadXML(again, std::string_view(first))) << first;
    EXPECT_EQ(XMLDictionary::ExportXMLString(again, false), first);
    return true;
}

struct Tally {
    int rounds = 0;
    int read = 0;
};

template <class Make>
Tally RunFor(Make make) {
    Tally t;
    while (t.rounds < kRounds) {
        const std::string text = make();
        SCOPED_TRACE(::testing::Message() << "round " << t.rounds << ", input: " << ::testing::PrintToString(text));
        t.read += CheckOne(text);
        ++t.rounds;
        // Stopping here reports the first bad input once and not thousands of times.
        if (::testing::Test::HasFailure()) break;
    }
    return t;
}

}  // namespace

TEST(PrefsXmlFuzz, RandomBytes) {
    Fuzzer f(kSeed);
    EXPECT_GT(RunFor([&] { return f.RandomBytes(); }).rounds, 0);
}

TEST(PrefsXmlFuzz, MutatedXmlDictDocuments) {
    Fuzzer f(kSeed + 1);
    const std::string seed = Seed(false);
    const Tally t = RunFor([&] { return f.Mutate(seed); });
    // Many mutations must still read, or the checks after a read go unused.
    EXPECT_GT(t.read, t.rounds / 20) << t.read << " of " << t.rounds;
}

TEST(PrefsXmlFuzz, MutatedPlistDocuments) {
    Fuzzer f(kSeed + 2);
    const std::string seed = Seed(true);
    const Tally t = RunFor([&] { return f.Mutate(seed); });
    EXPECT_GT(t.read, t.rounds / 20) << t.read << " of " << t.rounds;
}

TEST(PrefsXmlFuzz, TextFormsTakeAnyText) {
    Fuzzer f(kSeed + 3);
    const std::string alphabet = "0123456789+-.eEZT:#=AZaz/ \t\n\r\xff";
    for (int round = 0; round < 20000; ++round) {
        std::string s(f.Pick(0, 30), ' ');
        for (char& c : s) c = alphabet[f.Pick(0, static_cast<int>(alphabet.size()) - 1)];
        // Only finite numbers are formatted, and the second read must succeed but need not give
        // the same number.
        if (auto n = XMLDictionary::ReadNumber(s); n && std::isfinite(*n)) {
            EXPECT_EQ(XMLDictionary::ReadNumber(XMLDictionary::FormatReal(*n)).has_value(), true) << s;
        }
        (void)XMLDictionary::ReadInteger(s);
        if (auto d = XMLDictionary::ReadDate(s)) {
            EXPECT_EQ(XMLDictionary::ReadDate(XMLDictionary::FormatDate(*d)), d) << s;
        }
        if (auto c = XMLDictionary::ReadColour(s)) {
            EXPECT_EQ(XMLDictionary::ReadColour(XMLDictionary::FormatColour(*c)), c) << s;
        }
        if (auto b = XMLDictionary::DecodeBase64(s)) {
            std::string joined;
            for (const auto& line : XMLDictionary::EncodeBase64Lines(*b)) joined += line;
            EXPECT_EQ(XMLDictionary::DecodeBase64(joined), b) << s;
        }
    }
}
