// Embedded commands: recognition, arguments and the value each command falls
// back to, comments, unrecognised commands and their message.
#include <gtest/gtest.h>

#include <functional>

#include "support/fake_host.h"
#include "wordwise_test_support.h"

namespace {

using wwtest::Doc;
using wwtest::Preview;
using wwtest::PreviewLines;
using V = std::vector<std::string>;

class WordWiseCommands : public ::testing::Test {
protected:
    FakeHost host;
};

// Formats the first line of a document and hands back the formatter state.
struct FirstLine {
    explicit FirstLine(const std::string& notation) : bytes(Doc(notation)), run(sink),
          f(WordWise::DocumentReader({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), run) {
        f.DoInit();
        f.PrepareLine();
    }
    std::string bytes;
    wwtest::RecordingSink sink;
    viewer::WordWiseRunSink run;
    WordWise::Formatter f;
};

TEST_F(WordWiseCommands, TableRowsAndKinds) {
    const auto& t = WordWise::CommandTable();
    EXPECT_EQ(t[12].cmd, "BP");
    EXPECT_EQ(t[12].option, 130);
    EXPECT_EQ(t[11].cmd, "SP");
    EXPECT_EQ(t[11].option, 2);
    EXPECT_EQ(t[38].cmd, "*");
    EXPECT_EQ(t[38].option, 1);
    EXPECT_EQ(t[39].cmd, "FI");
    EXPECT_EQ(t[39].option, 2);
    EXPECT_EQ(t[0].cmd, "");
}

TEST_F(WordWiseCommands, ArgumentsAndFallbacks) {
    using F = WordWise::Formatter;
    struct Case {
        const char* doc;
        std::int64_t F::*field;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {"{LL50}", &F::LineLength, 50},    {"{LL 50}", &F::LineLength, 70},   {"{LL0}", &F::LineLength, 70},
        {"{ll30}", &F::LineLength, 30},    {"{LL1234}", &F::LineLength, 123}, {"{IN10}{LL20}", &F::LineLength, 70},
        {"{IN10}{LL21}", &F::LineLength, 21}, {"{IN60}", &F::Indent, 0},      {"{IN59}", &F::Indent, 59},
        {"{IN}", &F::Indent, 0},           {"{IN5}{CI}", &F::Indent, 0},      {"{TI9}", &F::Indent, 0},
        {"{PL9}", &F::PageLength, 66},     {"{PL10}", &F::PageLength, 10},    {"{PL}", &F::PageLength, 66},
        {"{TS79}", &F::TopSpace, 79},      {"{TS80}", &F::TopSpace, 6},       {"{TS0}", &F::TopSpace, 0},
        {"{BS79}", &F::BottomSpace, 79},   {"{BS80}", &F::BottomSpace, 6},    {"{HP80}", &F::HeadingPosition, 2},
        {"{HP0}", &F::HeadingPosition, 0}, {"{FP79}", &F::FootingPosition, 79}, {"{FP}", &F::FootingPosition, 2},
        {"{LS0}", &F::LineSpacing, 0},     {"{LS}", &F::LineSpacing, 1},      {"{LS3}{SS}", &F::LineSpacing, 1},
        {"{FL7}", &F::FLValue, 7},         {"{FL7}{FL}", &F::FLValue, 0},     {"{FL7}{LM}", &F::FLValue, 7},
        {"{LM4}", &F::FLValue, 4},         {"{PN7}", &F::PageNumber, 7},      {"{PN}", &F::PageNumber, 1},
        {"{DP}", &F::PoundSign, 96},       {"{DP163}", &F::PoundSign, 163},   {"{PCx}", &F::PadCharacter, 'x'},
        {"{PC}", &F::PadCharacter, 124},   {"{PC\xA0}", &F::PadCharacter, 124}, {"{CE0}", &F::CentreValue, 0},
        {"{CE}", &F::CentreValue, 1},      {"{CE3}", &F::CentreValue, 3},
    };
    for (const Case& c : cases) {
        FirstLine line(c.doc);
        EXPECT_EQ(line.f.*c.field, c.expected) << c.doc;
    }
}

TEST_F(WordWiseCommands, SwitchesAndTabStops) {
    EXPECT_TRUE(FirstLine("{JO}").f.Justify);
    EXPECT_FALSE(FirstLine("{JO}{NJ}").f.Justify);
    EXPECT_TRUE(FirstLine("{EP}").f.EnablePaging);
    EXPECT_FALSE(FirstLine("{EP}{CO}").f.EnablePaging);
    EXPECT_TRUE(FirstLine("{EM}").f.EnableMessage);
    EXPECT_FALSE(FirstLine("{EM}{DM}").f.EnableMessage);
    EXPECT_TRUE(FirstLine("{CE2}").f.CentreMode);
    EXPECT_TRUE(FirstLine("{FI}").f.FullyIndentMode);

    using Stops = std::array<std::int64_t, 12>;
    EXPECT_EQ(FirstLine("{DT3,6,9}").f.TabStops, (Stops{0, 3, 6, 9, 40, 50, 60, 70, 80, 90, 100, 110}));
    EXPECT_EQ(FirstLine("{DT3,6,9}{DT}").f.TabStops, (Stops{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}));
    // An empty argument restores every stop, those set by the same command too.
    EXPECT_EQ(FirstLine("{DT5,,7}").f.TabStops, (Stops{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}));
    EXPECT_EQ(FirstLine("{DT1,2,3,4,5,6,7,8,9,10,11,12}").f.TabStops, (Stops{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(WordWiseCommands, CommandsEndAtSevenCRNextCommandOrEnd) {
    // A CR that closes a command ends no line.
    EXPECT_EQ(PreviewLines("{LL20\nab\n"), (V{"ab", ""}));
    // A command ends in front of the next one.
    EXPECT_EQ(PreviewLines("{LL20{JO}aa bb cc dd eeeee ffffff\n"), (V{"aa  bb  cc  dd eeeee", "ffffff", ""}));
    // Arguments beyond those a command reads are passed over.
    EXPECT_EQ(PreviewLines("{IN2,9,x}ab\n"), (V{"  ab", "  "}));
}

TEST_F(WordWiseCommands, CommentsAndUnrecognisedCommands) {
    EXPECT_EQ(Preview(Doc("{*X anything, 1,2}a\n{**}b\n")), "a\rb\r");
    EXPECT_TRUE(host.messages.empty());

    EXPECT_EQ(Preview(Doc("x{QQ1,2}y\n")), "xy\r");
    EXPECT_EQ(host.messages, (V{"Unrecognised Command QQ"}));
    EXPECT_EQ(host.messageTitles, (V{""}));

    host.messages.clear();
    EXPECT_EQ(Preview(Doc("{qz}z\n")), "z\r");
    EXPECT_EQ(host.messages, (V{"Unrecognised Command QZ"}));

    // A byte 2 before a control code is passed over without a message.
    host.messages.clear();
    EXPECT_EQ(Preview("a\x02\x07" "b\r"), "ab\r");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(WordWiseCommands, AFloodOfUnrecognisedCommandsShowsFewBoxes) {
    // The same name thousands of times: one box, also for the page's first
    // line, which the page start reads twice.
    std::string doc;
    for (int i = 0; i < 5000; ++i) doc += "{QQ}";
    EXPECT_EQ(Preview(Doc(doc + "a\n")), "a\r");
    EXPECT_EQ(host.messages, (V{"Unrecognised Command QQ"}));

    // Many different names: each once, and no more than ten boxes in all.
    host.messages.clear();
    doc.clear();
    for (char a = 'Q'; a <= 'Z'; ++a)
        for (char b = 'A'; b <= 'Z'; ++b) doc += std::string("{") + a + b + "}";
    Preview(Doc(doc + "a\n"));
    ASSERT_EQ(host.messages.size(), 10u);
    EXPECT_EQ(host.messages.front(), "Unrecognised Command QA");
    EXPECT_EQ(host.messages.back(), "Unrecognised Command QJ");
}

TEST_F(WordWiseCommands, HeaderFromTheLineAfterItsOwnCR) {
    // DH closed by its own CR: the next line is the header and body text too.
    EXPECT_EQ(PreviewLines("{EP}{DH\nHead\nBody\n"), (V{"", "", "Head", "", "", "", "Head", "Body", ""}));
}

TEST_F(WordWiseCommands, PageNumberDigitsInTheLine) {
    EXPECT_EQ(PreviewLines("a\nPage {PP} of {PN12}{PP}\n"), (V{"a", "Page 1 of 12", ""}));
    // The first line of a page is read once ahead, before the header, so a PN
    // in it is already in force at its start.
    EXPECT_EQ(PreviewLines("Page {PP} of {PN12}{PP}\n"), (V{"Page 12 of 12", ""}));
}

}  // namespace
