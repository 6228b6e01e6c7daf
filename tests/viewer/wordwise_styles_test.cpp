// Underline and bold: deferred commands switch them exactly where they stood
// in the text; the preview leaves the view plain when it ends; merging the
// characters into runs changes nothing the view receives.
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "wordwise_test_support.h"

namespace {

using wwtest::Doc;
using wwtest::Preview;
using wwtest::RecordingSink;
using wwtest::Run;
using R = std::vector<Run>;

class WordWiseStyles : public ::testing::Test {
protected:
    R Runs(std::string_view notation) {
        RecordingSink sink;
        Preview(Doc(notation), &sink);
        return sink.runs;
    }
    FakeHost host;
};

TEST_F(WordWiseStyles, UnderlineAndBoldChangeAtTheirPlace) {
    EXPECT_EQ(Runs("ab{US}cd{UE}ef\n"), (R{{"ab"}, {"cd", true, false}, {"ef\r"}}));
    // At the start of a line they act before its first character.
    EXPECT_EQ(Runs("{DS}x{DE}y\n"), (R{{"x", false, true}, {"y\r"}}));
    // Two at one place act together, in the order met.
    EXPECT_EQ(Runs("a{US}{DS}b{UE}{DE}c\n"), (R{{"a"}, {"b", true, true}, {"c\r"}}));
    // A style runs on across line ends until switched off.
    EXPECT_EQ(Runs("a{US}b\nc{UE}d\n"), (R{{"a"}, {"b\rc", true, false}, {"d\r"}}));
    // ES, GF and OC are deferred too and change nothing.
    EXPECT_EQ(Runs("a{ES}b{GF\"NAME\"}c{OC27,12}d\n"), (R{{"abcd\r"}}));
}

TEST_F(WordWiseStyles, CommandsBeyondABreakActOnTheNextLine) {
    // US stood after the space at which the line is broken back: it is read
    // again at the start of the next line and acts there.
    EXPECT_EQ(Runs("{LL11}abcdefgh {US}ijk\n"), (R{{"abcdefgh\r"}, {"ijk\r", true, false}}));
}

TEST_F(WordWiseStyles, JustificationKeepsASpaceThatSwitchesAStyle) {
    // The line is broken at the second of two spaces; UE stood after the first,
    // which ends the line. Justification drops trailing spaces, but not that
    // one: the underline still ends there.
    EXPECT_EQ(Runs("{LL11}{JO}{US}abc {UE} defghijkl\n"), (R{{"abc ", true, false}, {"\rdefghijkl\r"}}));
}

TEST_F(WordWiseStyles, ThePreviewEndsPlain) {
    RecordingSink sink;
    Preview(Doc("a{US}{DS}b"), &sink);
    EXPECT_EQ(sink.runs, (R{{"a"}, {"b", true, true}}));
    EXPECT_FALSE(sink.underline);
    EXPECT_FALSE(sink.bold);
}

TEST_F(WordWiseStyles, DeferredCommandsGroupByPosition) {
    // Bytes: a=0, 2=1 U S 7=4, b=5, 2=6 U E 7=9, c=10.
    const std::string two = Doc("a{US}b{UE}c\n");
    wwtest::RecordingSink sink;
    viewer::WordWiseRunSink run(sink);
    WordWise::Formatter f(WordWise::DocumentReader({reinterpret_cast<const std::uint8_t*>(two.data()), two.size()}),
                          run);
    f.DoInit();
    f.PrepareLine();
    ASSERT_GE(f.Stack.size(), 4u);
    EXPECT_EQ(f.Stack[0].InputPointer, 1);
    EXPECT_EQ(f.Stack[1].InputPointer, 0);
    EXPECT_EQ(f.Stack[2].InputPointer, 6);
    EXPECT_EQ(f.Stack[3].InputPointer, 0);
    // Bytes: a=0, 2=1 U S 7=4, 2=5 D S 7=8, b=9.
    const std::string one = Doc("a{US}{DS}b\n");
    WordWise::Formatter g(WordWise::DocumentReader({reinterpret_cast<const std::uint8_t*>(one.data()), one.size()}),
                          run);
    g.DoInit();
    g.PrepareLine();
    EXPECT_EQ(g.Stack[0].InputPointer, 1);
    EXPECT_EQ(g.Stack[1].InputPointer, 5);
    EXPECT_EQ(g.Stack[2].InputPointer, 0);
}

// Records every character with the style it was put in.
class PerCharSink final : public WordWise::CharSink {
public:
    void PutChar(char32_t code) override {
        text += static_cast<char>(code);
        styles += static_cast<char>('0' + (underline ? 1 : 0) + (bold ? 2 : 0));
    }
    void SetUnderline(bool on) override { underline = on; }
    void SetBold(bool on) override { bold = on; }
    std::string text, styles;
    bool underline = false, bold = false;
};

TEST_F(WordWiseStyles, RunsCarryTheSameTextAndStylesAsSingleCharacters) {
    std::string notation = "{LL40}{JO}";
    for (int i = 0; i < 300; ++i)
        notation += "plain words {US}underlined words{UE} and {DS}bold ones{DE}, {US}{DS}both{UE} bold{DE}.\n";
    const std::string doc = Doc(notation);

    PerCharSink single;
    WordWise::Formatter f(WordWise::DocumentReader({reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()}),
                          single);
    f.Preview();

    RecordingSink merged;
    Preview(doc, &merged);
    EXPECT_EQ(merged.text, single.text);
    std::string styles;
    for (const wwtest::Run& r : merged.runs)
        styles += std::string(r.text.size(), static_cast<char>('0' + (r.underline ? 1 : 0) + (r.bold ? 2 : 0)));
    EXPECT_EQ(styles, single.styles);
    // Far fewer calls than characters, and long runs are cut into chunks.
    EXPECT_LT(merged.chunks, static_cast<int>(single.text.size()) / 4);
    EXPECT_GT(merged.runs.size(), 1000u);
}

TEST_F(WordWiseStyles, LongRunsGoOutInChunks) {
    RecordingSink sink;
    Preview(std::string(10000, 'x'), &sink);
    // 142 full lines of 70 and the last 60 characters; after every 60 lines
    // the 6 line ends of the footer block.
    std::string expected;
    for (int line = 1; line <= 142; ++line) {
        expected += std::string(70, 'x') + "\r";
        if (line % 60 == 0) expected += std::string(6, '\r');
    }
    expected += std::string(60, 'x');
    EXPECT_EQ(sink.text, expected);
    EXPECT_GE(sink.chunks, 3);
}

}  // namespace
