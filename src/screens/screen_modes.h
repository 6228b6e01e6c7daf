// Screen dumps of the graphics modes 0, 1, 2, 4 and 5: the layout of screen
// memory in each mode and its drawing into a 640 x 512 picture.
//
// A dump is screen memory from the top-left character cell: character rows of
// bytesPerRow bytes, each row made of 8-byte cells, byte k of a cell being
// scanline k. A character row is 16 picture rows high (every scanline drawn
// twice) and every mode's row is 640 picture columns wide.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "screens/bbc_colours.h"
#include "screens/indexed_picture.h"

namespace screens {

struct ModeLayout {
    int mode;
    int bytesPerRow;    // B
    int pixelsPerByte;
    int pixelsPerRow;   // W
    int colours;        // logical colours
    int xScale;         // picture columns per pixel
    int limit;          // bytes read at most: 32 character rows
};

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 512;

// The layout of a mode, or null for a mode other than 0, 1, 2, 4 and 5.
const ModeLayout* LayoutOf(int mode);

// Logical colour of pixel p (0 = leftmost) of a screen byte in the mode.
int LogicalColour(int mode, std::uint8_t byte, int p);

// Draws the complete character rows of `bytes` (at most the mode's limit) with
// the working palette `cols`; a trailing partial row is not drawn and the
// picture rows below the drawn ones keep what they held. Returns the rows drawn.
int RenderScreen(const ModeLayout& layout, std::span<const std::uint8_t> bytes, const std::array<Rgb, 16>& cols,
                 IndexedPicture& picture);

}  // namespace screens
