/*
 * Draws teletext character rows into an indexed picture. RenderPage walks each row from left to
 * right, letting control codes change a RowState that starts afresh on every row, and paints each
 * cell from the font with the attributes in force. Only the double-height marks in TeletextState
 * pass from one row to the next, so rows must be drawn in order from the top.
 */
#include "screens/teletext_page.h"

#include <algorithm>

namespace screens {

// The length is capped first, so a file of 5000 bytes counts as 1024 and starts at 0, while one of
// 500 starts at 104.
std::int64_t PageStart(std::int64_t length) {
    const std::int64_t L = std::min<std::int64_t>(length, 1024);
    return (L == 960 || L == 1000 || L == 1023 || L == 1024) ? 0 : 104;
}

namespace {

constexpr int kWhiteColour = 7, kBlackColour = 0;

// What one character row keeps as it goes from cell to cell.
struct RowState {
    int foreground = kWhiteColour;
    int background = kBlackColour;
    bool flashing = false;
    bool doubleHeight = false;
    bool graphics = false;
    bool separated = false;
    bool hold = false;
    int heldCode = 32;
};

}  // namespace

void RenderPage(std::span<const std::uint8_t> page, const TeletextFont& font, TeletextState& state, int lastRow,
                IndexedPicture& picture) {
    // The largest page needs 480 x 500 pixels, and the pixel writes below have no bounds check of
    // their own.
    if (picture.Width() < 480 || picture.Height() < 500) return;
    lastRow = std::min(lastRow, 24);
    for (int r = 0; r <= lastRow; ++r) {
        RowState row;
        const bool lowerRow = state.CurrentLineBottom == 1;
        for (int c = 0; c < 40; ++c) {
            // Taken before the control code is handled, so a colour code affects the cells after
            // it and not its own.
            int cellForeground = row.foreground;
            const std::size_t at = static_cast<std::size_t>(40 * r + c);
            int b = at < page.size() ? page[at] : 0;
            if (b < 32) b += 128;  // bytes 0 to 31 act as the control codes
            // Control codes have bit 5 clear at this point, so they never become the held
            // character.
            if ((b & 32) && row.graphics) row.heldCode = b;
            int shown = b;
            if (b >= 128 && b <= 159) {
                switch (b) {
                    case 0x81: case 0x82: case 0x83: case 0x84: case 0x85: case 0x86: case 0x87:
                        row.foreground = b - 128;
                        row.graphics = false;
                        break;
                    case 0x88: row.flashing = true; break;
                    case 0x89: row.flashing = false; break;
                    case 0x8C: row.doubleHeight = false; break;
                    case 0x8D:
                        // A row that is itself a lower half does not ask for another one below it.
                        if (state.CurrentLineBottom == 0) state.NextLineBottom = 1;
                        row.doubleHeight = true;
                        break;
                    case 0x91: case 0x92: case 0x93: case 0x94: case 0x95: case 0x96: case 0x97:
                        row.foreground = b - 144;
                        row.graphics = true;
                        break;
                    case 0x98: cellForeground = row.background; break;  // conceals this cell only
                    case 0x99: row.separated = false; break;
                    case 0x9A: row.separated = true; break;
                    case 0x9C: row.background = kBlackColour; break;
                    // The background is read after the switch, so the new one already fills this
                    // cell.
                    case 0x9D: row.background = cellForeground; break;
                    case 0x9E: row.hold = true; break;
                    case 0x9F: row.hold = false; break;
                    default: break;
                }
                shown = (row.hold && row.graphics) ? row.heldCode : 32;
            }
            // In a lower row, only double-height cells show a character; the rest are blanked.
            if (lowerRow && !row.doubleHeight) shown = 32;

            // Every code reaching this line has bit 5 or 6 set in its low seven bits, so the index
            // is 0 to 95; 0xC1 gives 65 - 32 = 33.
            const int index = (shown & 127) - 32;
            const int set = !row.graphics ? kAlphanumeric : row.separated ? kSeparated : kContiguous;
            const int fg = (row.flashing && state.Mode7FlashOn == 0) ? row.background : cellForeground;
            const auto fgIndex = static_cast<std::uint8_t>(fg), bgIndex = static_cast<std::uint8_t>(row.background);
            for (int y = 0; y < 20; ++y) {
                // Double height repeats each glyph row: for y = 13 the upper row uses glyph row 6
                // and the lower row 16.
                const int g = !row.doubleHeight ? y : lowerRow ? y / 2 + 10 : y / 2;
                const std::uint32_t bits = font.Row(set, index, g);
                std::uint8_t* out = picture.Row(20 * r + y) + 12 * c;
                for (int x = 0; x < 12; ++x) out[x] = (bits >> (11 - x)) & 1 ? fgIndex : bgIndex;
            }
        }
        state.CurrentLineBottom = state.NextLineBottom;
        state.NextLineBottom = 0;
    }
}

}  // namespace screens
