// Colours of the screen and teletext views.
#pragma once

#include <array>
#include <cstdint>

namespace screens {

// A host colour as 0xRRGGBB.
using Rgb = std::uint32_t;

constexpr Rgb MakeRgb(int r, int g, int b) {
    return (static_cast<Rgb>(r) << 16) | (static_cast<Rgb>(g) << 8) | static_cast<Rgb>(b);
}

// The eight colours of the BBC Micro by number: black, red, green, yellow, blue,
// magenta, cyan, white.
inline constexpr std::array<Rgb, 8> kBBCColours{
    MakeRgb(0, 0, 0),     MakeRgb(255, 0, 0),   MakeRgb(0, 255, 0),   MakeRgb(255, 255, 0),
    MakeRgb(0, 0, 255),   MakeRgb(255, 0, 255), MakeRgb(0, 255, 255), MakeRgb(255, 255, 255)};

// The palette dialog's "no colour chosen", and the face of an unused swatch.
inline constexpr Rgb kGrey = MakeRgb(128, 128, 128);
// The one-pixel frame around every swatch.
inline constexpr Rgb kSwatchFrame = MakeRgb(153, 153, 153);
// What a new or cleared picture holds where no render has drawn.
inline constexpr Rgb kBlankPicture = MakeRgb(255, 255, 255);

}  // namespace screens
