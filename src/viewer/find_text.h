// The arithmetic of Find and Find Next in a text window, apart from the window:
// where the search text occurs, and where to scroll so that it shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace viewer {

// The 1-based position of the first occurrence of `what` in `text` that starts
// at or after the 1-based position `start`, ignoring letter case (A-Z and the
// accented letters of ISO 8859-1); 0 when there is none. An empty search text
// occurs nowhere.
std::int64_t FindPosition(std::u16string_view text, std::u16string_view what, std::int64_t start);

// The first visible line to scroll to so that line `line` shows in a window of
// `visibleLines` lines whose first visible line is `top`: nothing when it
// already shows, else about half a window above it, never below 0.
std::optional<std::int64_t> ScrollTarget(std::int64_t visibleLines, std::int64_t line, std::int64_t top);

}  // namespace viewer
