/*
 * Searches by plain comparison at each position with both sides folded to capitals, and works out
 * separately where a window must scroll to show a line.
 */
#include "viewer/find_text.h"

#include <algorithm>

namespace viewer {
namespace {
char16_t Fold(char16_t c) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    // Accented small letters lie 32 above their capitals; &F7 is the division sign, not a letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    return c;
}
}  // namespace

std::int64_t FindPosition(std::u16string_view text, std::u16string_view what, std::int64_t start) {
    if (what.empty()) return 0;
    const auto n = static_cast<std::int64_t>(text.size());
    const auto m = static_cast<std::int64_t>(what.size());
    // Positions are 1-based outside and 0-based here; a start below 1 searches from the beginning.
    for (std::int64_t i = std::max<std::int64_t>(start, 1) - 1; i + m <= n; ++i) {
        std::int64_t k = 0;
        while (k < m && Fold(text[static_cast<std::size_t>(i + k)]) == Fold(what[static_cast<std::size_t>(k)])) ++k;
        if (k == m) return i + 1;
    }
    return 0;
}

std::optional<std::int64_t> ScrollTarget(std::int64_t visibleLines, std::int64_t line, std::int64_t top) {
    if (top <= line && line <= top + visibleLines - 1) return std::nullopt;
    const auto target = static_cast<std::int64_t>(static_cast<double>(line) - static_cast<double>(visibleLines) / 2.0);
    return std::max<std::int64_t>(target, 0);
}

}  // namespace viewer
