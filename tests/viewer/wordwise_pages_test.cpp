// Golden texts of the page layout: header and footer blocks, page length,
// page breaks (BP, CP, SP) and line spacing, worked out by hand line by line.
#include <gtest/gtest.h>

#include "support/fake_host.h"
#include "wordwise_test_support.h"

namespace {

using wwtest::Doc;
using wwtest::Lines;
using wwtest::Preview;
using wwtest::PreviewLines;
using V = std::vector<std::string>;

class WordWisePages : public ::testing::Test {
protected:
    FakeHost host;
};

V Repeat(const std::string& s, int n) { return V(static_cast<std::size_t>(n), s); }

// A 2-character line centred in a line length of 20.
std::string Spaces9(const std::string& s) { return std::string(9, ' ') + s; }

V Concat(std::initializer_list<V> parts) {
    V all;
    for (const V& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(WordWisePages, HeaderTextOnTheThirdLineOfTheBlock) {
    EXPECT_EQ(PreviewLines("{EP}{DH}Title\nBody\n"), (V{"", "", "Title", "", "", "", "Body", ""}));
}

TEST_F(WordWisePages, WithoutPagingSixBlankLinesFollowEverySixty) {
    std::string doc;
    V body;
    for (int i = 1; i <= 61; ++i) {
        doc += "L" + std::to_string(i) + "\n";
        body.push_back("L" + std::to_string(i));
    }
    const V expected = Concat({V(body.begin(), body.begin() + 60), Repeat("", 6), V{"L61", ""}});
    EXPECT_EQ(PreviewLines(doc), expected);
}

TEST_F(WordWisePages, FooterTextAndPageLength) {
    // Page length 10 with a 2-line footer block: 8 body lines, then the footer
    // text on the block's first line.
    EXPECT_EQ(PreviewLines("{PL10}{BS2}{FP0}{DF}F\n1\n2\n3\n4\n5\n6\n7\n8\n9\n"),
              (V{"1", "2", "3", "4", "5", "6", "7", "8", "F", "", "9", ""}));
}

TEST_F(WordWisePages, HeaderWithPageNumberOnEveryPage) {
    EXPECT_EQ(PreviewLines("{PL10}{TS2}{HP1}{BS1}{FP5}{EP}{DH}Page {PP}\n1\n2\n3\n4\n5\n6\n7\n8\n"),
              (V{"", "Page 1", "1", "2", "3", "4", "5", "6", "7", "", "", "Page 2", "8", ""}));
    // PN sets the number the next header shows.
    EXPECT_EQ(PreviewLines("{PL10}{TS2}{HP1}{BS1}{EP}{PN41}{DH}p{PP}\n1\n"), (V{"", "p41", "1", ""}));
}

TEST_F(WordWisePages, BreakPageFillsThePageWhenPagingIsOn) {
    // The text before BP is shown as it stands, the rest of the page is line
    // ends, then the 1-line footer block; the next page starts with "b".
    EXPECT_EQ(PreviewLines("{PL10}{TS0}{BS1}{EP}a{BP}b\nc\n"), Concat({V{"a"}, Repeat("", 9), V{"b", "c", ""}}));
    // With paging off BP does nothing, and does not end the line.
    EXPECT_EQ(PreviewLines("a{BP}b\n"), (V{"ab", ""}));
}

TEST_F(WordWisePages, ConditionalPageBreak) {
    // Line 2 of a 9-line body: 9 more lines do not fit, so the page ends.
    EXPECT_EQ(PreviewLines("{PL10}{BS1}a\n{CP9}b\n"), Concat({V{"a"}, Repeat("", 9), V{"b", ""}}));
    // 8 lines fit: nothing happens.
    EXPECT_EQ(PreviewLines("{PL10}{BS1}a\n{CP8}b\n"), (V{"a", "b", ""}));
}

TEST_F(WordWisePages, SpaceLines) {
    EXPECT_EQ(PreviewLines("a\n{SP3}b\n"), (V{"a", "", "", "", "b", ""}));
    // In mid-line SP ends the line and acts at the start of the next.
    EXPECT_EQ(PreviewLines("a{SP3}b\n"), (V{"a", "", "", "", "b", ""}));
    // SP 0 or without a number does nothing.
    EXPECT_EQ(PreviewLines("{SP0}a\n{SP}b\n"), (V{"a", "b", ""}));
    // A skip that fills the page ends it with the footer; the rest is dropped.
    EXPECT_EQ(PreviewLines("{PL10}{BS1}a\n{SP20}b\n"), Concat({V{"a"}, Repeat("", 9), V{"b", ""}}));
}

TEST_F(WordWisePages, LineSpacing) {
    EXPECT_EQ(PreviewLines("{LS2}a\nb\n"), (V{"a", "", "b", "", ""}));
    EXPECT_EQ(PreviewLines("{LS2}{SS}a\nb\n"), (V{"a", "b", ""}));
    // Spacing 0: every line stands on a page of its own.
    EXPECT_EQ(Preview(Doc("{PL10}{BS1}{LS0}a\nb\n")), "a" + std::string(10, '\r') + "b" + std::string(10, '\r'));
}

TEST_F(WordWisePages, CentreZeroStaysOnUntilAHeaderLine) {
    // CE 0 never counts down to 0; the header line of the next page ends it.
    EXPECT_EQ(PreviewLines("{PL10}{TS1}{HP0}{BS1}{EP}{LL20}{CE0}ab\ncd\nef\ngh\nij\nkl\nmn\nop\nqr\nst\n"),
              (V{"", Spaces9("ab"), Spaces9("cd"), Spaces9("ef"), Spaces9("gh"), Spaces9("ij"), Spaces9("kl"),
                 Spaces9("mn"), Spaces9("op"), "", "", "qr", "st", ""}));
}

}  // namespace
