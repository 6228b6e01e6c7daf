// A picture of colour indices, the drawing surface of the screen and teletext
// views. The window shows it through its colour table; saving and printing
// expand it to 24-bit colour.
#pragma once

#include <cstdint>
#include <vector>

#include "screens/bbc_colours.h"

namespace screens {

class IndexedPicture {
public:
    // Indices 0 to 7 are the BBC colours by number; kBlank is the colour of a
    // new or cleared picture. Further colours join the table when first drawn.
    static constexpr std::uint8_t kBlank = 8;

    // A picture of the given size, every pixel blank.
    IndexedPicture(int width, int height);

    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    const std::vector<std::uint8_t>& Pixels() const { return mPixels; }
    const std::vector<Rgb>& Colours() const { return mColours; }
    std::uint8_t* Row(int y) { return mPixels.data() + RowStart(y); }
    const std::uint8_t* Row(int y) const { return mPixels.data() + RowStart(y); }

    std::uint8_t At(int x, int y) const { return Row(y)[x]; }
    Rgb ColourAt(int x, int y) const { return mColours[At(x, y)]; }

    // The table index of a colour, adding it when it is new. A full table (256
    // colours) answers the nearest colour it holds.
    std::uint8_t IndexOf(Rgb colour);

    // Every pixel back to blank.
    void Clear();
    // Colours picture columns x to x + length - 1 of row y, clipped to the picture.
    void doHorizLine(std::uint8_t index, int y, int x, int length);

private:
    // The first pixel of row y (0 <= y < Height()); the width is never negative.
    std::size_t RowStart(int y) const { return static_cast<std::size_t>(y) * static_cast<std::size_t>(mWidth); }

    int mWidth;
    int mHeight;
    std::vector<std::uint8_t> mPixels;
    std::vector<Rgb> mColours;
};

}  // namespace screens
