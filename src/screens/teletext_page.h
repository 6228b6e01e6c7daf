// MODE 7 teletext pages: 25 rows of 40 character codes drawn with the teletext
// font into a 484 x 504 picture, 12 x 20 pixels a cell (the page covers the top
// left 480 x 500 pixels).
#pragma once

#include <cstdint>
#include <span>

#include "screens/indexed_picture.h"
#include "screens/teletext_font.h"

namespace screens {

inline constexpr int kTeletextWidth = 484;
inline constexpr int kTeletextHeight = 504;
inline constexpr int kPageBytes = 1000;

// The double-height state carried from row to row, and the flash phase.
struct TeletextState {
    std::int64_t Mode7FlashOn = 0;       // 0: flashing characters hidden
    std::int64_t CurrentLineBottom = 0;  // 1 while the row drawn is a lower row
    std::int64_t NextLineBottom = 0;     // 1 when the next row is to be a lower row
};

// Where a file's page starts in it: byte 0 for a file of 960, 1000 (a whole
// 40 x 25 page), 1023 or at least 1024 bytes, else byte 104.
std::int64_t PageStart(std::int64_t length);

// Draws character rows 0 to lastRow of the page (40 bytes a row; missing bytes
// read as 0), leaving the double-height state as the last row left it.
void RenderPage(std::span<const std::uint8_t> page, const TeletextFont& font, TeletextState& state, int lastRow,
                IndexedPicture& picture);

}  // namespace screens
