// The palettes of a screen view: one palette per mode, the working palette of
// the render in progress, and the phase of MODE 2's flashing colours.
#pragma once

#include <array>

#include "screens/bbc_colours.h"

namespace screens {

struct ScreenPalettes {
    // colpal[m][i]: the colour of logical colour i in MODE m (rows 0, 1, 2, 4, 5 used).
    std::array<std::array<Rgb, 16>, 6> colpal{};
    // The working palette of the render in progress.
    std::array<Rgb, 16> cols{};
    // The phase of MODE 2's logical colours 8 to 15.
    bool Mode2Flash = false;

    // Logical colours with a palette entry (and a swatch) in a mode: 2, 4 or 8;
    // 0 for a mode that has none.
    static int EntriesOf(int mode);
    // The default colour of logical colour i in a mode.
    static Rgb DefaultColour(int mode, int i);

    // Writes the defaults of every mode's row (a new window).
    void WriteDefaults();
    // Writes the defaults back into the mode's row; false (nothing written) for
    // a mode without a palette.
    bool ResetRow(int mode);
    // Loads cols from the mode's row, and in MODE 2 its flashing colours for the
    // current phase. Returns the number of entries with a swatch.
    int LoadWorking(int mode);
};

}  // namespace screens
