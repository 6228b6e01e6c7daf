#include "screens/screen_palettes.h"

namespace screens {

namespace {
constexpr std::size_t kBlack = 0, kRed = 1, kYellow = 3, kWhite = 7;
// A mode number or index already checked to be in range, as an array index.
constexpr std::size_t At(int i) { return static_cast<std::size_t>(i); }
}

int ScreenPalettes::EntriesOf(int mode) {
    switch (mode) {
        case 0:
        case 4: return 2;
        case 1:
        case 5: return 4;
        case 2: return 8;
        default: return 0;
    }
}

Rgb ScreenPalettes::DefaultColour(int mode, int i) {
    if (i < 0 || i >= EntriesOf(mode)) return kBBCColours[kBlack];
    switch (mode) {
        case 0:
        case 4: return kBBCColours[i == 0 ? kBlack : kWhite];
        case 1:
        case 5: {
            constexpr std::size_t four[] = {kBlack, kRed, kYellow, kWhite};
            return kBBCColours[four[At(i)]];
        }
        default: return kBBCColours[At(i)];  // MODE 2: the eight colours in order
    }
}

void ScreenPalettes::WriteDefaults() {
    for (int mode : {0, 1, 2, 4, 5}) ResetRow(mode);
}

bool ScreenPalettes::ResetRow(int mode) {
    const int n = EntriesOf(mode);  // 0 for a mode without a row
    for (int i = 0; i < n; ++i) colpal[At(mode)][At(i)] = DefaultColour(mode, i);
    return n > 0;
}

int ScreenPalettes::LoadWorking(int mode) {
    const int n = EntriesOf(mode);
    for (int i = 0; i < n; ++i) cols[At(i)] = colpal[At(mode)][At(i)];
    if (mode == 2)
        // Logical colour 8 + c flashes between the colours of c and 7 - c.
        for (std::size_t c = 0; c < 8; ++c) cols[8 + c] = colpal[2][Mode2Flash ? 7 - c : c];
    return n;
}

}  // namespace screens
