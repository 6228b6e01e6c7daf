/*
 * Stores a picture as one table index per pixel: IndexOf turns a colour into an index, and
 * doHorizLine writes that index along a clipped row. Table entries are only appended, so indices
 * already in the pixels keep their meaning.
 */
#include "screens/indexed_picture.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace screens {

IndexedPicture::IndexedPicture(int width, int height)
    : mWidth(std::max(0, width)),
      mHeight(std::max(0, height)),
      mPixels(static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight), kBlank),
      mColours(kBBCColours.begin(), kBBCColours.end()) {
    // Lands at index 8, which is kBlank, because eight BBC colours precede it.
    mColours.push_back(kBlankPicture);
}

std::uint8_t IndexedPicture::IndexOf(Rgb colour) {
    // The BBC colours come first and are found at once; the blank colour is not
    // a drawing colour, so a search never answers kBlank.
    for (std::size_t i = 0; i < mColours.size(); ++i)
        if (i != kBlank && mColours[i] == colour) return static_cast<std::uint8_t>(i);
    if (mColours.size() < 256) {
        mColours.push_back(colour);
        return static_cast<std::uint8_t>(mColours.size() - 1);
    }
    auto distance = [colour](Rgb c) {
        auto d = [](int a, int b) { return (a - b) * (a - b); };
        // Squared RGB distance, at most 3 * 255 * 255 = 195075, which fits an int.
        return d(c >> 16 & 255, colour >> 16 & 255) + d(c >> 8 & 255, colour >> 8 & 255) + d(c & 255, colour & 255);
    };
    std::size_t best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < mColours.size(); ++i) {
        if (i == kBlank) continue;
        // On a tie the lowest index wins.
        if (const int dist = distance(mColours[i]); dist < bestDistance) bestDistance = dist, best = i;
    }
    return static_cast<std::uint8_t>(best);
}

void IndexedPicture::Clear() { std::fill(mPixels.begin(), mPixels.end(), kBlank); }

void IndexedPicture::doHorizLine(std::uint8_t index, int y, int x, int length) {
    if (y < 0 || y >= mHeight) return;
    const int from = std::max(0, x);
    // With x = -3 and length 5, from is 0 and to is 2, so columns 0 and 1 are filled.
    const int to = std::min(mWidth, x + std::max(0, length));
    if (from < to) std::memset(Row(y) + from, index, static_cast<std::size_t>(to - from));
}

}  // namespace screens
