#include "browser/main_window_layout.h"

#include <algorithm>

#include "prefs/xml_preferences.h"

namespace browser {

std::optional<MainLayout> LayoutFor(int split, int width, int height, int statusHeight) {
    if (split < kMinSplit) return std::nullopt;
    statusHeight = std::max(statusHeight, kStatusHeight);
    const int paneHeight = height - statusHeight;
    MainLayout l;
    l.tree = {0, 0, split, paneHeight};
    const int listLeft = split + kSplitterWidth;
    l.list = {listLeft, 0, std::max(0, width - listLeft), paneHeight};
    l.splitter = {split, 0, kSplitterWidth, paneHeight};
    l.statusBar = {0, paneHeight, width, statusHeight};
    l.statusTextWidth = width - 2 * kStatusTextInset;
    return l;
}

int DraggedSplit(int splitterLeft, int pointerX, int grabX) { return splitterLeft + pointerX - grabX; }

Placement StoredPlacement(std::int64_t screenWidth, std::int64_t screenHeight) {
    // Integer division in C++ drops the fraction toward zero, also below zero.
    Placement p;
    p.left = XMLPreferences::GetPrefInteger("MainLeft", (screenWidth - kDefaultWidth) / 2);
    p.top = XMLPreferences::GetPrefInteger("MainTop", (screenHeight - kDefaultHeight) / 2);
    p.width = XMLPreferences::GetPrefInteger("MainWidth", kDefaultWidth);
    p.height = XMLPreferences::GetPrefInteger("MainHeight", kDefaultHeight);
    return p;
}

void StorePlacement(const Placement& placement) {
    XMLPreferences::SetPrefInteger("MainLeft", placement.left);
    XMLPreferences::SetPrefInteger("MainTop", placement.top);
    XMLPreferences::SetPrefInteger("MainWidth", placement.width);
    XMLPreferences::SetPrefInteger("MainHeight", placement.height);
}

Placement FitToScreens(Placement p, const std::vector<Rect>& screens, const FrameMargins& frame) {
    p.width = std::clamp<std::int64_t>(p.width, kMinWindowWidth, kMaxWindowSize);
    p.height = std::clamp<std::int64_t>(p.height, kMinWindowHeight, kMaxWindowSize);
    p.left = std::clamp<std::int64_t>(p.left, -kMaxWindowSize, kMaxWindowSize);
    p.top = std::clamp<std::int64_t>(p.top, -kMaxWindowSize, kMaxWindowSize);
    if (screens.empty()) return p;

    const std::int64_t frameWidth = std::int64_t(frame.left) + frame.right;
    const std::int64_t frameHeight = std::int64_t(frame.top) + frame.bottom;
    // How much of the whole window a screen shows.
    const auto shown = [&](const Rect& s) {
        const std::int64_t w = std::min<std::int64_t>(p.left + p.width + frameWidth, std::int64_t(s.left) + s.width) -
                               std::max<std::int64_t>(p.left, s.left);
        const std::int64_t h = std::min<std::int64_t>(p.top + p.height + frameHeight, std::int64_t(s.top) + s.height) -
                               std::max<std::int64_t>(p.top, s.top);
        return w > 0 && h > 0 ? w * h : 0;
    };
    const Rect* on = &screens.front();
    std::int64_t most = 0;
    for (const Rect& s : screens) {
        if (const std::int64_t a = shown(s); a > most) {
            most = a;
            on = &s;
        }
    }
    const Rect& s = *on;
    // Shrunk to the screen, then moved onto it.
    p.width = std::max<std::int64_t>(kMinWindowWidth, std::min<std::int64_t>(p.width, s.width - frameWidth));
    p.height = std::max<std::int64_t>(kMinWindowHeight, std::min<std::int64_t>(p.height, s.height - frameHeight));
    const std::int64_t outerWidth = p.width + frameWidth;
    const std::int64_t outerHeight = p.height + frameHeight;
    if (most == 0) {
        p.left = s.left + (s.width - outerWidth) / 2;
        p.top = s.top + (s.height - outerHeight) / 2;
    }
    p.left = std::max<std::int64_t>(s.left, std::min<std::int64_t>(p.left, std::int64_t(s.left) + s.width - outerWidth));
    p.top = std::max<std::int64_t>(s.top, std::min<std::int64_t>(p.top, std::int64_t(s.top) + s.height - outerHeight));
    return p;
}

}  // namespace browser
