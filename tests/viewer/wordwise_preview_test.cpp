// The preview as a view producer (recognition, title, registration, a window
// closed while it grows) and hostile documents: huge line lengths, thousands
// of commands on a line, commands cut off at the end, control codes through
// DP, and seeded random documents. Each gives bounded output and no crash.
#include <gtest/gtest.h>

#include <random>

#include "support/fake_host.h"
#include "viewer/view_kinds.h"
#include "wordwise_test_support.h"

namespace {

using wwtest::Doc;
using wwtest::Lines;
using wwtest::Preview;
using wwtest::PreviewLines;
using wwtest::RecordingSink;
using wwtest::Spaces;
using wwtest::Subject;
using V = std::vector<std::string>;

class WordWisePreview : public ::testing::Test {
protected:
    FakeHost host;
};

TEST_F(WordWisePreview, OnlyFilesWithBothAddressesFFFFFFFF) {
    struct Case {
        std::uint32_t load, exec;
        bool directory;
        bool shown;
    };
    const std::vector<Case> cases = {{0xFFFFFFFF, 0xFFFFFFFF, false, true},
                                     {0xFFFFFFFF, 0xFFFF8023, false, false},
                                     {0xFFFF1900, 0xFFFFFFFF, false, false},
                                     {0, 0, false, false},
                                     {0xFFFFFFFF, 0xFFFFFFFF, true, false}};
    for (const Case& c : cases) {
        RecordingSink sink;
        viewer::ViewSubject s = Subject(Doc("Dear Sir\n"), c.load, c.exec);
        s.isDirectory = c.directory;
        viewer::ShowWordwise(s, sink);
        EXPECT_EQ(sink.text, c.shown ? "Dear Sir\r" : "This does not appear to be a WordWise Document");
        EXPECT_EQ(sink.title, "View File - LETTER");
        EXPECT_EQ(sink.name, "LETTER");
    }
}

TEST_F(WordWisePreview, RegisteredForViewKindFourteen) {
    viewer::ResetProducers();
    EXPECT_EQ(viewer::ProducerFor(viewer::kViewWordWise), nullptr);
    viewer::RegisterWordWise();
    const viewer::Producer* producer = viewer::ProducerFor(14);
    ASSERT_NE(producer, nullptr);
    RecordingSink sink;
    (*producer)(Subject(Doc("{LL11}abcd efghijk\n")), sink);
    EXPECT_EQ(sink.text, "abcd\refghijk\r");
    viewer::ResetProducers();
}

TEST_F(WordWisePreview, StopsWhenTheWindowCloses) {
    RecordingSink sink;
    sink.closeAfterChunks = 1;
    std::string doc;
    for (int i = 0; i < 5000; ++i) doc += "Twenty characters.. ";
    Preview(doc, &sink);
    EXPECT_EQ(sink.chunks, 1);
    EXPECT_EQ(sink.writesWhileClosed, 0);
}

TEST_F(WordWisePreview, LineLengthIndentAndTabStopsUpTo999ActAsWritten) {
    EXPECT_EQ(PreviewLines("{LL999}" + std::string(2000, 'x') + "\n"),
              (V{std::string(999, 'x'), std::string(999, 'x'), "xx", ""}));
    EXPECT_EQ(PreviewLines("{LL999}{DT999}a\tb\n"), (V{"a" + Spaces(997) + "b", ""}));
    EXPECT_EQ(PreviewLines("{LL999}{IN988}abcdefghijklm\n"),
              (V{Spaces(988) + "abcdefghijk", Spaces(988) + "lm", Spaces(988)}));
    EXPECT_EQ(PreviewLines("{LL999}{TI999}ab\n"), (V{"ab", ""}));
    EXPECT_EQ(PreviewLines("{FL999}ab\n"), (V{Spaces(999) + "ab", Spaces(999)}));
    // Justified and centred at 999.
    EXPECT_EQ(PreviewLines("{LL999}{CE}ab\n"), (V{Spaces(498) + "ab", ""}));
    std::string words;
    for (int i = 0; i < 300; ++i) words += "words ";
    // 166 words fill 995 columns; the 4 spaces left widen the first 4 gaps.
    const V justified = PreviewLines("{LL999}{JO}" + words + "\n");
    ASSERT_EQ(justified.size(), 3u);
    EXPECT_EQ(justified[0].size(), 999u);
    EXPECT_EQ(justified[0].substr(0, 36), "words  words  words  words  words wo");
    EXPECT_EQ(justified[1].size(), 134u * 6);
}

TEST_F(WordWisePreview, ThousandsOfCommandsOnOneLine) {
    // 6,000 deferred commands at one place.
    std::string same = "a";
    for (int i = 0; i < 3000; ++i) same += "{US}{UE}";
    RecordingSink sink;
    Preview(Doc(same + "b\n"), &sink);
    EXPECT_EQ(sink.text, "ab\r");
    EXPECT_EQ(sink.runs.size(), 1u);

    // 6,000 deferred commands at 6,000 places: every y underlined, no x.
    std::string alternating;
    for (int i = 0; i < 3000; ++i) alternating += "x{US}y{UE}";
    RecordingSink styled;
    Preview(Doc(alternating + "\n"), &styled);
    std::string plain;
    for (const wwtest::Run& r : styled.runs) {
        for (char ch : r.text) {
            if (ch == '\r') continue;
            plain += ch;
            EXPECT_EQ(ch == 'y', r.underline);
        }
    }
    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += "xy";
    EXPECT_EQ(plain, expected);

    // Page numbers are placed without the line-full test: the line grows.
    std::string numbers;
    for (int i = 0; i < 5000; ++i) numbers += "{PP}";
    EXPECT_EQ(Preview(Doc(numbers + "\n")), std::string(5000, '1') + "\r");

    // Line-start commands one after another all act at the start.
    std::string centres;
    for (int i = 0; i < 4000; ++i) centres += "{CE}";
    EXPECT_EQ(PreviewLines(centres + "ab\ncd\n"), (V{Spaces(34) + "ab", "cd", ""}));
}

TEST_F(WordWisePreview, CommandsCutOffAtTheEnd) {
    for (const char* tail : {"\x02", "\x02L", "\x02LL", "\x02LL4", "\x02" "DH", "\x02" "DT4,", "\x02*"}) {
        EXPECT_EQ(Preview(std::string("a") + tail), "a") << tail + 1;
    }
    // A line-start command in mid-line still ends the line, even at the end.
    EXPECT_EQ(Preview("a\x02" "CE"), "a\r");
    EXPECT_TRUE(host.messages.empty());

    // Nothing after the document's end is read: the bytes that follow on the
    // disc would make a line length of 25.
    const std::string disc = "a\x02LL25\x07";
    for (std::size_t cut : {2u, 3u, 4u}) {
        RecordingSink sink;
        viewer::WordWiseRunSink run(sink);
        WordWise::Formatter f(WordWise::DocumentReader({reinterpret_cast<const std::uint8_t*>(disc.data()), cut}),
                              run);
        f.Preview();
        EXPECT_EQ(f.LineLength, 70) << cut;
    }
}

TEST_F(WordWisePreview, DPShowsOnlyPrintableCodes) {
    for (const char* dp : {"{DP0}", "{DP7}", "{DP13}", "{DP31}", "{DP127}", "{DP150}"})
        EXPECT_EQ(Preview(Doc(std::string(dp) + "a`b\n")), "ab\r") << dp;
    EXPECT_EQ(Preview(Doc("{DP32}a`b\n")), "a b\r");
    EXPECT_EQ(Preview(Doc("{DP163}a`b\n")), "a\xA3" "b\r");
    // A code the view's one byte per character cannot hold keeps its place.
    EXPECT_EQ(Preview(Doc("{DP999}a`b\n")), "a?b\r");
}

TEST_F(WordWisePreview, HeadersReadAgainOnEveryPageCannotKeepItBusy) {
    // Header and footer lines of 1,000 comments (3,000 bytes each) and 2,000
    // empty lines; with page length 10 and blocks of 6 every page holds one
    // body line, so the whole preview would read 2,000 x 6,000 = 12 million
    // bytes, six times what an 8 KB document may read.
    std::string doc = "{PL10}{EP}{DH}";
    for (int i = 0; i < 1000; ++i) doc += "{*}";
    doc += "\n{DF}";
    for (int i = 0; i < 1000; ++i) doc += "{*}";
    doc += "\n" + std::string(2000, '\n');
    const std::string bytes = Doc(doc);
    RecordingSink sink;
    viewer::WordWiseRunSink run(sink);
    WordWise::Formatter f(WordWise::DocumentReader({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
                          run);
    f.Preview();
    EXPECT_EQ(f.ReadBudget(), 256 * static_cast<std::int64_t>(bytes.size() + 1));
    EXPECT_LT(f.Reads(), f.ReadBudget() + 1000);

    // An ordinary document with a page for every line under long header and
    // footer lines is read to its end.
    std::string letter = "{PL10}{LS0}{EP}{DH}" + std::string(60, 'h') + "\n{DF}" + std::string(60, 'f') + "\n";
    for (int i = 0; i < 1000; ++i) letter += "ab\n";
    const std::string text = Preview(Doc(letter + "END"));
    EXPECT_EQ(text.substr(text.size() - 4), "\rEND");
}

TEST_F(WordWisePreview, RandomDocumentsEndWithBoundedOutput) {
    // Bytes that matter to the formatter, and command letters, made likely.
    const std::string alphabet = std::string("\x02\x02\x02\x07\r\r ,0123456789") + "\xDD\xAC\xA0\x81\x7F\x8D" +
                                 "ILTCFPSBEDHJNOMGUTPEWRXYZ*abc";
    std::mt19937 random(20261212);
    for (int round = 0; round < 200; ++round) {
        std::string doc(1 + random() % 1500, ' ');
        for (char& ch : doc) ch = alphabet[random() % alphabet.size()];
        RecordingSink sink;
        Preview(doc, &sink);
        // Every byte can at most start a page of up to 999 line ends, with
        // blocks of at most 79 + 79 lines and lines of at most a few thousand
        // characters; far below this bound.
        EXPECT_LT(sink.text.size(), 64u * 1024 * 1024) << round;
        EXPECT_LE(host.messages.size(), 10u) << round;
        host.messages.clear();
    }
}

}  // namespace
