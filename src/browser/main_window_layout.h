// Geometry of the main window: where the tree, the splitter, the list and the
// status bar go for a given split, and where the window opens.
//
// All positions are whole pixels of the window's content area. The tree is the
// split wide, the 6-pixel splitter lies right of it, the list takes the rest of
// the width, and the 28-pixel status bar runs along the bottom with its text 20
// pixels in from either end.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window_fit.h"

namespace browser {

inline constexpr int kMinSplit = 200;        // the tree is never narrower
inline constexpr int kSplitterWidth = 6;
inline constexpr int kStatusHeight = 28;
inline constexpr int kStatusTextInset = 20;
inline constexpr int kMinWindowWidth = 400;
inline constexpr int kMinWindowHeight = 64;
inline constexpr int kMaxWindowSize = 32000;  // in either direction
inline constexpr int kDefaultWidth = 800;
inline constexpr int kDefaultHeight = 600;

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct MainLayout {
    Rect tree, splitter, list, statusBar;
    int statusTextWidth = 0;  // the status line inside the bar, 20 from its left
    bool operator==(const MainLayout&) const = default;
};

// The layout for a split in a content area of width x height; nothing for a
// split below 200 (the layout stays as it was). A list left with no room gets
// width 0. The status bar is 28 high, or `statusHeight` where the desktop's font
// needs a taller one.
std::optional<MainLayout> LayoutFor(int split, int width, int height, int statusHeight = kStatusHeight);

// The split a splitter drag asks for: the splitter's left edge plus how far the
// pointer has moved from where it grabbed the splitter.
int DraggedSplit(int splitterLeft, int pointerX, int grabX);

// A window's place and size.
struct Placement {
    std::int64_t left = 0, top = 0, width = kDefaultWidth, height = kDefaultHeight;
    bool operator==(const Placement&) const = default;
};

// Where the window opens: each of MainLeft, MainTop, MainWidth and MainHeight
// from the preferences, each falling back by itself to an 800 x 600 window
// centred on a screen of the given size (fractions dropped toward zero).
Placement StoredPlacement(std::int64_t screenWidth, std::int64_t screenHeight);
// Keeps the window's place and size in the preferences (in memory).
void StorePlacement(const Placement& placement);

// The main window's limits, whatever is stored: 400 x 64 to 32000 x 32000. Its
// stored place is fitted to the screens as every window's is when it shows
// (app/ui/window_placement.h).
inline constexpr app::SizeLimits kMainWindowLimits{kMinWindowWidth, kMinWindowHeight, kMaxWindowSize};

}  // namespace browser
