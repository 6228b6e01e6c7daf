// The teletext font: the glyph sets a MODE 7 page is drawn with, built from the
// font file "Teletext.fnt" of the resource folder.
//
// A glyph is 12 x 20 pixels; each pixel row is a glyph row whose bit 11 is the
// leftmost pixel. The file holds, for codes 32 to 127 in order, 18 rows of one
// 16-bit little-endian word each (bit 9 the leftmost of 10 columns); a word w
// becomes glyph row k + 2 as w x 4, so rows 0 and 1 and columns 10 and 11 of
// every font glyph are background.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace screens {

inline constexpr std::size_t kTeletextFontBytes = 3456;  // 96 glyphs x 18 rows x 2 bytes

enum GlyphSet : int { kAlphanumeric = 0, kContiguous = 1, kSeparated = 2 };

struct TeletextFont {
    // EM7Font[set][code - 32][row]: sets 0 to 2, indices 0 to 95 and rows 0 to 19
    // are used.
    std::array<std::array<std::array<std::uint32_t, 21>, 97>, 4> EM7Font{};

    // One row of one glyph; 0 outside the table.
    std::uint32_t Row(int set, int index, int row) const {
        if (set < 0 || index < 0 || row < 0) return 0;
        const auto s = static_cast<std::size_t>(set), i = static_cast<std::size_t>(index),
                   r = static_cast<std::size_t>(row);
        if (s >= EM7Font.size() || i >= EM7Font[s].size() || r >= EM7Font[s][i].size()) return 0;
        return EM7Font[s][i][r];
    }
};

// Fills the three glyph sets from the font file's bytes (at least 3456; bytes
// after them are ignored): the font's glyphs in every set, then the block
// shapes over the graphics sets' codes whose index has bit 5 clear.
void BuildMode7Font(std::span<const std::uint8_t> fileBytes, TeletextFont& font);

// Finds "Teletext.fnt" in the resource folder and builds the font from it.
// Returns the empty string on success, or the message to show: "Cannot find
// Teletext font file teletext.fnt" when there is no resource folder, "Cannot
// open Teletext font file teletext.fnt" followed by the file's path when the
// file cannot be opened or read, is not a regular file, or is shorter than a
// whole font.
std::string LoadTeletextFont(const std::optional<std::filesystem::path>& resourceFolder, TeletextFont& font);

}  // namespace screens
