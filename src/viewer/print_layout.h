// How a view window's text is laid out on paper: the area a page offers, the
// column the text is set in and where each page's block of lines begins.
// Sizes are in points.
#pragma once

#include <optional>
#include <vector>

namespace viewer {

struct PrintArea {
    double width = 0;
    double height = 0;
};

// W x H: 540 x 648 without a page set-up; with one, its printable width and
// height less 36 each.
PrintArea PrintAreaFor(std::optional<PrintArea> printable);
// The text column is W - 48 wide; each page holds a block H - 48 high drawn at
// (36, 36).
inline double ColumnWidth(const PrintArea& area) { return area.width - 48; }
inline double BlockHeight(const PrintArea& area) { return area.height - 48; }
inline constexpr double kBlockLeft = 36;
inline constexpr double kBlockTop = 36;

// One laid-out line of the column: its top and bottom from the column's top.
struct LineBox {
    double top = 0;
    double bottom = 0;
};

// The offset within the column at which each page's block starts: a new page
// begins only while text remains after a block, and at a line's top, so no
// line is cut across two pages (a line taller than a block is cut). Always at
// least one page.
std::vector<double> PageStarts(const std::vector<LineBox>& lines, double blockHeight);

}  // namespace viewer
