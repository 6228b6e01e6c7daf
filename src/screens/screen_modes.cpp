/*
 * Turns raw screen memory into rows of a palette-indexed picture. A caller gets a geometry record
 * from LayoutOf, null for an unsupported mode, and hands it to RenderScreen. That decodes bytes
 * through a table built with LogicalColour, gathers one character row at a time and draws it as
 * horizontal runs of equal colour. No state is kept between calls.
 */
#include "screens/screen_modes.h"

#include <algorithm>
#include <vector>

namespace screens {

namespace {

// The columns depend on each other: bytesPerRow / 8 x pixelsPerByte gives pixelsPerRow, and
// pixelsPerRow x xScale gives 640. For mode 5 that is 40 x 4 = 160 and 160 x 4 = 640. RenderScreen
// sizes its grid from these, so an inconsistent row would write outside it.
constexpr std::array<ModeLayout, 5> kLayouts{{
    {0, 640, 8, 640, 2, 1, 20480},
    {1, 640, 4, 320, 4, 2, 20480},
    {2, 640, 2, 160, 16, 4, 20480},
    {4, 320, 8, 320, 2, 2, 10240},
    {5, 320, 4, 160, 4, 4, 10240},
}};

int Bit(std::uint8_t byte, int n) { return (byte >> n) & 1; }

}  // namespace

const ModeLayout* LayoutOf(int mode) {
    for (const ModeLayout& layout : kLayouts)
        if (layout.mode == mode) return &layout;
    return nullptr;
}

int LogicalColour(int mode, std::uint8_t byte, int p) {
    switch (mode) {
        case 0:
        case 4: return Bit(byte, 7 - p);
        case 1:
        // A pixel's two bits lie four apart: byte 0x88 has bits 7 and 3 set, so pixel 0 is colour
        // 3.
        case 5: return 2 * Bit(byte, 7 - p) + Bit(byte, 3 - p);
        case 2: return 8 * Bit(byte, 7 - p) + 4 * Bit(byte, 5 - p) + 2 * Bit(byte, 3 - p) + Bit(byte, 1 - p);
        default: return 0;
    }
}

int RenderScreen(const ModeLayout& layout, std::span<const std::uint8_t> bytes, const std::array<Rgb, 16>& cols,
                 IndexedPicture& picture) {
    const int B = layout.bytesPerRow, W = layout.pixelsPerRow, X = layout.xScale, ppb = layout.pixelsPerByte;
    // The colours of the render as picture indices, found once.
    std::array<std::uint8_t, 16> index{};
    for (std::size_t c = 0; c < index.size(); ++c) index[c] = picture.IndexOf(cols[c]);
    // Pixel colours of every byte value in this mode, decoded once. A logical
    // colour is 0 to 15.
    std::array<std::array<std::uint8_t, 8>, 256> decoded{};
    for (std::size_t b = 0; b < decoded.size(); ++b)
        for (std::size_t p = 0; p < static_cast<std::size_t>(ppb) && p < decoded[b].size(); ++p)
            decoded[b][p] = static_cast<std::uint8_t>(
                LogicalColour(layout.mode, static_cast<std::uint8_t>(b), static_cast<int>(p)) & 0x0F);

    // The row grid: one character row as W x 8 logical colours.
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(W) * 8, 0);
    const std::size_t length = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(layout.limit));
    int rowsDrawn = 0;
    const auto rowBytes = static_cast<std::size_t>(B);  // every mode's layout has bytes in a row
    for (std::size_t i = 0; i < length; ++i) {
        const int j = static_cast<int>(i % rowBytes), cell = j / 8, k = j % 8;
        // In mode 1, byte 650 has j = 10, so cell 1 and scanline 2, and its four pixels start at
        // grid index 2 x 320 + 4 = 644.
        std::copy_n(decoded[bytes[i]].begin(), ppb, grid.begin() + k * W + cell * ppb);
        // Drawing waits for the row's last byte. The grid needs no clearing between rows, because
        // a complete row overwrites all of it.
        if (j != B - 1) continue;
        const int r = static_cast<int>(i / rowBytes);
        for (int line = 0; line < 8; ++line) {
            const std::uint8_t* scan = grid.data() + line * W;
            for (int s = 0; s < W;) {
                int e = s + 1;
                while (e < W && scan[e] == scan[s]) ++e;
                const std::uint8_t colour = index[scan[s]];
                picture.doHorizLine(colour, 16 * r + 2 * line, s * X, (e - s) * X);
                picture.doHorizLine(colour, 16 * r + 2 * line + 1, s * X, (e - s) * X);
                s = e;
            }
        }
        ++rowsDrawn;
    }
    return rowsDrawn;
}

}  // namespace screens
