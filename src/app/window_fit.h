// Where a window whose place and size were stored opens: the stored values may
// come from another scale, another screen or a damaged preferences file, and
// the whole window, its frame included, must show on the screen it opens on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace app {

// An area of the desktop, in the windows' coordinates.
struct ScreenArea {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const ScreenArea&) const = default;
};

// What the window manager draws around a window's content: the title bar and
// the borders.
struct FrameMargins {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// A window's place (the frame's corner) and size (the content's).
struct WindowPlace {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const WindowPlace&) const = default;
};

// The size a window keeps to, whatever is stored.
struct SizeLimits {
    int minWidth = 0, minHeight = 0, maxSize = 32000;
};

// The screen that shows most of `place`, frame included, as an index into
// `screens` (the first, the main screen, where none shows any of it).
std::size_t ScreenShowingMost(const WindowPlace& place, const std::vector<ScreenArea>& screens,
                              const FrameMargins& frame);

// `place` made to show the whole window, frame included, on one of the
// screens' available areas (the main screen first). The size is first kept
// within the limits and the position within +-maxSize. The window opens on the
// screen that holds most of it; one that would show on none is centred on the
// main one (fractions dropped toward zero). It is shrunk where that screen is
// too small for it (never below its minimum size) and moved the least that
// brings it inside; where even the minimum does not fit, its top left corner
// shows. No screens: only the limits.
WindowPlace FitToScreens(WindowPlace place, const std::vector<ScreenArea>& screens, const FrameMargins& frame,
                         const SizeLimits& limits);

}  // namespace app
