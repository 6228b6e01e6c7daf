#include "viewer/print_layout.h"

namespace viewer {

PrintArea PrintAreaFor(std::optional<PrintArea> printable) {
    if (!printable) return {540, 648};
    return {printable->width - 36, printable->height - 36};
}

std::vector<double> PageStarts(const std::vector<LineBox>& lines, double blockHeight) {
    std::vector<double> starts{0};
    if (blockHeight <= 0) return starts;
    for (const LineBox& line : lines) {
        // A line that does not fit opens the next page, unless it already opens
        // this one: then it is taller than a block and is cut block by block.
        while (line.bottom - starts.back() > blockHeight) {
            const double start = starts.back();
            starts.push_back(line.top > start ? line.top : start + blockHeight);
        }
    }
    return starts;
}

}  // namespace viewer
