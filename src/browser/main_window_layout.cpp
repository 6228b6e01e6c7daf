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

Placement FitToScreens(Placement p, const std::vector<Rect>& screens) {
    p.width = std::clamp<std::int64_t>(p.width, kMinWindowWidth, kMaxWindowSize);
    p.height = std::clamp<std::int64_t>(p.height, kMinWindowHeight, kMaxWindowSize);
    p.left = std::clamp<std::int64_t>(p.left, -kMaxWindowSize, kMaxWindowSize);
    p.top = std::clamp<std::int64_t>(p.top, -kMaxWindowSize, kMaxWindowSize);

    const auto shows = [&p](const Rect& s) {
        return p.left < std::int64_t(s.left) + s.width && s.left < p.left + p.width &&
               p.top < std::int64_t(s.top) + s.height && s.top < p.top + p.height;
    };
    if (!screens.empty() && std::none_of(screens.begin(), screens.end(), shows)) {
        const Rect& main = screens.front();
        p.left = main.left + (main.width - p.width) / 2;
        p.top = main.top + (main.height - p.height) / 2;
    }
    return p;
}

}  // namespace browser
