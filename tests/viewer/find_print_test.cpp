#include <gtest/gtest.h>

#include "viewer/find_text.h"
#include "viewer/print_layout.h"

TEST(find_text, positions_are_one_based_and_ignore_case) {
    const struct {
        std::u16string text, what;
        std::int64_t start, found;
    } rows[] = {
        {u"10 PRINT", u"print", 1, 4},
        {u"AAA", u"AA", 1, 1},
        {u"AAA", u"AA", 2, 2},
        {u"AAA", u"AA", 3, 0},
        {u"abc", u"", 1, 0},       // an empty text occurs nowhere
        {u"abc", u"abcd", 1, 0},
        {u"x\u00C9t\u00E9", u"\u00E9T\u00C9", 1, 2},  // accented Latin-1 letters fold too
        {u"a", u"a", 0, 1},        // a start of 0 is the start
    };
    for (const auto& r : rows) EXPECT_EQ(viewer::FindPosition(r.text, r.what, r.start), r.found);
}

TEST(find_text, scroll_targets) {
    EXPECT_EQ(viewer::ScrollTarget(20, 100, 0), std::optional<std::int64_t>(90));
    EXPECT_EQ(viewer::ScrollTarget(21, 100, 0), std::optional<std::int64_t>(89));  // 89.5 truncated
    EXPECT_EQ(viewer::ScrollTarget(20, 3, 50), std::optional<std::int64_t>(0));
    EXPECT_EQ(viewer::ScrollTarget(20, 10, 0), std::nullopt);
    EXPECT_EQ(viewer::ScrollTarget(20, 19, 0), std::nullopt);
    EXPECT_EQ(viewer::ScrollTarget(20, 20, 0), std::optional<std::int64_t>(10));
}

TEST(print_layout, areas) {
    const auto plain = viewer::PrintAreaFor(std::nullopt);
    EXPECT_EQ(plain.width, 540);
    EXPECT_EQ(plain.height, 648);
    EXPECT_EQ(viewer::ColumnWidth(plain), 492);
    EXPECT_EQ(viewer::BlockHeight(plain), 600);
    const auto set = viewer::PrintAreaFor(viewer::PrintArea{500, 700});
    EXPECT_EQ(viewer::ColumnWidth(set), 500 - 84);
    EXPECT_EQ(viewer::BlockHeight(set), 700 - 84);
}

TEST(print_layout, pages_break_at_line_tops) {
    std::vector<viewer::LineBox> lines;
    for (int i = 0; i < 10; ++i) lines.push_back({i * 10.0, i * 10.0 + 10});
    // Exactly one block: one page.
    EXPECT_EQ(viewer::PageStarts(lines, 100), std::vector<double>{0});
    // Three lines and a bit per block: no line cut.
    EXPECT_EQ(viewer::PageStarts(lines, 35), (std::vector<double>{0, 30, 60, 90}));
    EXPECT_EQ(viewer::PageStarts({}, 35), std::vector<double>{0});
    // A line taller than a block is cut block by block.
    EXPECT_EQ(viewer::PageStarts({{0, 5}, {5, 100}}, 40), (std::vector<double>{0, 5, 45, 85}));
}
