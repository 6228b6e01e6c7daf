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
#include <vector>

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

// What the window manager draws around the window's content: the title bar
// and the borders.
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A placement from the preferences (left and top: the frame's corner; width
// and height: the content's) made to show the whole window, frame included, on
// one of the screens' available areas (the main screen first). The size is
// first kept within the window's minimum and maximum and the position within
// +-32000. The window opens on the screen that holds most of it; one that
// would show on none is centred on the main one (fractions dropped toward
// zero). It is shrunk where that screen is too small for it (never below its
// minimum size) and moved the least that brings it inside; where even the
// minimum does not fit, its top left corner shows. No screens: only the limits.
Placement FitToScreens(Placement placement, const std::vector<Rect>& screens, const FrameMargins& frame = {});

}  // namespace browser
