/*
 * Fits a stored window rectangle to the available screens. FitToScreens limits size and position,
 * picks a screen through ScreenShowingMost, shrinks the content to it, then centres or shifts the
 * frame. Both functions measure overlap with Shown, and nothing is kept between calls.
 */
#include "app/window_fit.h"

#include <algorithm>

namespace app {

namespace {

// How much of the whole window, frame included, a screen shows.
std::int64_t Shown(const WindowPlace& p, const ScreenArea& s, const FrameMargins& frame) {
    const std::int64_t w = std::min<std::int64_t>(p.left + p.width + frame.left + frame.right, std::int64_t(s.left) + s.width) -
                           std::max<std::int64_t>(p.left, s.left);
    const std::int64_t h = std::min<std::int64_t>(p.top + p.height + frame.top + frame.bottom, std::int64_t(s.top) + s.height) -
                           std::max<std::int64_t>(p.top, s.top);
    // Both sides are tested because two negative overlaps, say -10 and -10, would multiply to a
    // positive area.
    return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::size_t ScreenShowingMost(const WindowPlace& place, const std::vector<ScreenArea>& screens,
                              const FrameMargins& frame) {
    std::size_t on = 0;
    std::int64_t most = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // The strict comparison keeps the earlier screen on a tie, and index 0 when nothing
        // overlaps.
        if (const std::int64_t a = Shown(place, screens[i], frame); a > most) {
            most = a;
            on = i;
        }
    }
    return on;
}

WindowPlace FitToScreens(WindowPlace p, const std::vector<ScreenArea>& screens, const FrameMargins& frame,
                         const SizeLimits& limits) {
    const std::int64_t maxSize = limits.maxSize;
    // std::clamp requires each minimum to be no greater than maxSize.
    p.width = std::clamp<std::int64_t>(p.width, limits.minWidth, maxSize);
    p.height = std::clamp<std::int64_t>(p.height, limits.minHeight, maxSize);
    p.left = std::clamp<std::int64_t>(p.left, -maxSize, maxSize);
    p.top = std::clamp<std::int64_t>(p.top, -maxSize, maxSize);
    if (screens.empty()) return p;

    const std::int64_t frameWidth = std::int64_t(frame.left) + frame.right;
    const std::int64_t frameHeight = std::int64_t(frame.top) + frame.bottom;
    // Index 0 can also mean no overlap, so that case is recorded separately, before shrinking.
    const bool shownAtAll =
        std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& a) { return Shown(p, a, frame) > 0; });
    const ScreenArea& s = screens[ScreenShowingMost(p, screens, frame)];
    // Shrunk to the screen, then moved onto it.
    p.width = std::max<std::int64_t>(limits.minWidth, std::min<std::int64_t>(p.width, s.width - frameWidth));
    p.height = std::max<std::int64_t>(limits.minHeight, std::min<std::int64_t>(p.height, s.height - frameHeight));
    const std::int64_t outerWidth = p.width + frameWidth;
    const std::int64_t outerHeight = p.height + frameHeight;
    if (!shownAtAll) {
        // An outer width of 801 on a 1920 wide screen gives an offset of 559.
        p.left = s.left + (s.width - outerWidth) / 2;
        p.top = s.top + (s.height - outerHeight) / 2;
    }
    // The left edge wins: outer width 1200 on a screen 1000 wide at 0 gives -200, then 0.
    p.left = std::max<std::int64_t>(s.left, std::min<std::int64_t>(p.left, std::int64_t(s.left) + s.width - outerWidth));
    p.top = std::max<std::int64_t>(s.top, std::min<std::int64_t>(p.top, std::int64_t(s.top) + s.height - outerHeight));
    return p;
}

}  // namespace app
