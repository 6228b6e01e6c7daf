// Golden texts of the line layout: wrap, justification, centring, flush
// right, tabs, indents and the bytes of running text. Every expected text was
// worked out by hand from the formatting rules, position by position.
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "wordwise_test_support.h"

namespace {

using wwtest::Doc;
using wwtest::Lines;
using wwtest::Preview;
using wwtest::PreviewLines;
using wwtest::Spaces;
using V = std::vector<std::string>;

class WordWiseLayout : public ::testing::Test {
protected:
    FakeHost host;
};

TEST_F(WordWiseLayout, WrapBreaksAtTheLastSpaceThatFits) {
    EXPECT_EQ(PreviewLines("{LL20}The quick brown fox jumps over the lazy dog\n"),
              (V{"The quick brown fox", "jumps over the lazy", "dog", ""}));
}

TEST_F(WordWiseLayout, WrapEdgeCases) {
    // A space that comes when the line is exactly full is dropped.
    EXPECT_EQ(PreviewLines("{LL11}abcdefghijk lmn\n"), (V{"abcdefghijk", "lmn", ""}));
    // A word longer than the line is cut after exactly the line length.
    EXPECT_EQ(PreviewLines("{LL11}abcdefghijklmnop\n"), (V{"abcdefghijk", "lmnop", ""}));
    // Two spaces: the break falls at the second, the line keeps one.
    EXPECT_EQ(PreviewLines("{LL11}abc  defghijkl\n"), (V{"abc ", "defghijkl", ""}));
    // A word that does not fit moves whole to the next line.
    EXPECT_EQ(PreviewLines("{LL11}abcd efghijk\n"), (V{"abcd", "efghijk", ""}));
    // The last line without a CR ends the preview without a line end.
    EXPECT_EQ(Preview(Doc("one\ntwo")), "one\rtwo");
    // An empty document is an empty view.
    EXPECT_EQ(Preview(""), "");
}

TEST_F(WordWiseLayout, BytesOfRunningText) {
    // 172 stands as a comma and is a break point, dropped at a break.
    EXPECT_EQ(Lines(Preview(Doc("{LL11}ab") + "\xAC" + "cd\r")), (V{"ab,cd", ""}));
    EXPECT_EQ(Lines(Preview(Doc("{LL11}abcdefghij") + "\xAC" + "xyz\r")), (V{"abcdefghij", "xyz", ""}));
    // 160 is placed as a space but no line is broken back to it.
    EXPECT_EQ(Lines(Preview(Doc("{LL11}abcde") + "\xA0" + "fghijkl\r")), (V{"abcde fghij", "kl", ""}));
    // 127 and 141 take no position; 7 and other control codes take one, unseen.
    EXPECT_EQ(Preview("a\x7F" "b\x8D" "c\r"), "abc\r");
    EXPECT_EQ(Lines(Preview(Doc("{LL11}") + "\x07\x07" + "abcdefghijk\r")), (V{"abcdefghi", "jk", ""}));
    // A byte from 128 up counts as its low seven bits; 255 becomes 127, unseen.
    EXPECT_EQ(Preview("x\xC1y\xFFz\r"), "xAyz\r");
    // The grave accent shows as the code DP names; the pad character as a space.
    EXPECT_EQ(Preview(Doc("a`b|c\n")), "a`b c\r");
    EXPECT_EQ(Preview(Doc("{DP163}a`b\n")), "a\xA3" "b\r");
    // A byte 129 ends the document after its line.
    EXPECT_EQ(Preview("abc\x81" "def\rghi\r"), "abc");
}

TEST_F(WordWiseLayout, JustifyWidensGapsAlternatingEnds) {
    // First justified line: the surplus goes to the gaps from the left; the
    // second from the right; the paragraph's last line is left alone.
    EXPECT_EQ(PreviewLines("{LL20}{JO}aa bb cc dd eeeee ffffff gg hh iiiii jjjjjj\n"),
              (V{"aa  bb  cc  dd eeeee", "ffffff gg  hh  iiiii", "jjjjjj", ""}));
    EXPECT_EQ(PreviewLines("{LL20}{JO}The quick brown fox jumps over the lazy dog\n"),
              (V{"The  quick brown fox", "jumps over the  lazy", "dog", ""}));
    // NJ turns it off again.
    EXPECT_EQ(PreviewLines("{LL20}{JO}{NJ}The quick brown fox jumps\n"), (V{"The quick brown fox", "jumps", ""}));
}

TEST_F(WordWiseLayout, JustifyLeavesFullAndOneWordLines) {
    // A line that is exactly full is unchanged and does not flip the direction:
    // the next justified line still widens from the left.
    EXPECT_EQ(PreviewLines("{LL11}{JO}abcde fghij ab cd efgh ij\n"), (V{"abcde fghij", "ab  cd efgh", "ij", ""}));
    // A single word cut at the line length has no gap to widen.
    EXPECT_EQ(PreviewLines("{LL11}{JO}abcdefghijklm\n"), (V{"abcdefghijk", "lm", ""}));
    // A single short word has no gap either, but it does flip the direction:
    // the next justified line widens from the right.
    EXPECT_EQ(PreviewLines("{LL11}{JO}abcdefgh abc de fgh ij\n"), (V{"abcdefgh", "abc de  fgh", "ij", ""}));
}

TEST_F(WordWiseLayout, CentreCountsItsLines) {
    EXPECT_EQ(PreviewLines("{LL20}{CE2}abc\ndefgh\nij\n"), (V{Spaces(8) + "abc", Spaces(7) + "defgh", "ij", ""}));
    // A centred line has no indent; the next line takes the indent again.
    EXPECT_EQ(PreviewLines("{IN4}{CE}ab\ncd\n"), (V{Spaces(34) + "ab", "    cd", "    "}));
    // CE in mid-line ends that line unjustified and centres the next.
    EXPECT_EQ(PreviewLines("{LL20}{JO}aa bb{CE}cc\n"), (V{"aa bb", Spaces(9) + "cc", ""}));
}

TEST_F(WordWiseLayout, FlushRightTakesTheNextLineEndedByCR) {
    EXPECT_EQ(PreviewLines("{LL20}{FI}abc\ndef\n"), (V{Spaces(17) + "abc", "def", ""}));
    // Flush right goes before centring.
    EXPECT_EQ(PreviewLines("{LL20}{CE}{FI}ab\n"), (V{Spaces(18) + "ab", ""}));
    // A line broken at the line length is not set flush right; the line that
    // ends the paragraph is.
    EXPECT_EQ(PreviewLines("{LL11}{FI}aaaa bbbb cccc\nzz\n"), (V{"aaaa bbbb", Spaces(7) + "cccc", "zz", ""}));
}

TEST_F(WordWiseLayout, TabsFillToTheNextStop) {
    EXPECT_EQ(PreviewLines("a\tb\n"), (V{"a" + Spaces(8) + "b", ""}));
    EXPECT_EQ(PreviewLines("ab\tc\n"), (V{"ab" + Spaces(7) + "c", ""}));
    // Next free column exactly a stop: nothing added.
    EXPECT_EQ(PreviewLines("abcdefghi\tj\n"), (V{"abcdefghij", ""}));
    // DT sets the stops it is given; the first stop in order that lies at or
    // after the next column wins, sorted or not.
    EXPECT_EQ(PreviewLines("{DT4,6,8}a\tb\tc\td\te\n"), (V{"a  b c d" + Spaces(31) + "e", ""}));
    EXPECT_EQ(PreviewLines("{DT30,5}ab\tc\n"), (V{"ab" + Spaces(27) + "c", ""}));
    EXPECT_EQ(PreviewLines("{DT4}{DT}a\tb\n"), (V{"a" + Spaces(8) + "b", ""}));
    // After the last stop a tab is ignored.
    EXPECT_EQ(PreviewLines("{LL120}" + std::string(111, 'x') + "\ty\n"), (V{std::string(111, 'x') + "y", ""}));
    // PC: the fill is the new pad character, which shows as a space, as does
    // that character anywhere in the text; the bar shows again.
    EXPECT_EQ(PreviewLines("{PC.}a\tb|c.d\n"), (V{"a" + Spaces(8) + "b|c d", ""}));
}

TEST_F(WordWiseLayout, IndentsAndMargins) {
    EXPECT_EQ(PreviewLines("{IN5}abc\ndef\n{TI2}ghi\njkl\n{CI}mno\n"),
              (V{"     abc", "     def", "  ghi", "     jkl", "mno", ""}));
    // The indent counts in the line length; the empty line at the end of the
    // document shows its indent and margin too.
    EXPECT_EQ(PreviewLines("{IN10}{LL21}abcdefghijklm\n"), (V{Spaces(10) + "abcdefghijk", Spaces(10) + "lm", Spaces(10)}));
    // Refused: a line length below indent + 11 (70 is taken), an indent that
    // leaves less than 11.
    EXPECT_EQ(PreviewLines("{IN10}{LL20}abcdefghijklm\n"), (V{Spaces(10) + "abcdefghijklm", Spaces(10)}));
    EXPECT_EQ(PreviewLines("{IN60}x\n"), (V{"x", ""}));
    EXPECT_EQ(PreviewLines("{IN59}x\n"), (V{Spaces(59) + "x", Spaces(59)}));
    // The left margin stands outside the line length.
    EXPECT_EQ(PreviewLines("{FL3}{LL11}ab cdefghi jk\n"), (V{"   ab cdefghi", "   jk", "   "}));
    EXPECT_EQ(PreviewLines("{LM2}ab\n"), (V{"  ab", "  "}));
    EXPECT_EQ(PreviewLines("{FL3}{LM}ab\n"), (V{"   ab", "   "}));
}

}  // namespace
