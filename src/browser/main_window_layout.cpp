/*
 * Works out the main window's rectangles from plain numbers and moves its placement to and from
 * the preferences. DraggedSplit sets no limit itself; LayoutFor turns down a split that is too
 * small. StoredPlacement and StorePlacement must use the same four keys, or a stored value would
 * not be found again.
 */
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
    // With split 250 in 800 x 600 and a 28-pixel bar, the list starts at 256, is 544 wide and 572
    // high.
    const int listLeft = split + kSplitterWidth;
    l.list = {listLeft, 0, std::max(0, width - listLeft), paneHeight};
    l.splitter = {split, 0, kSplitterWidth, paneHeight};
    l.statusBar = {0, paneHeight, width, statusHeight};
    l.statusTextWidth = width - 2 * kStatusTextInset;
    return l;
}

// Grabbed at 3 and now at 40, a splitter at 250 asks for 287.
int DraggedSplit(int splitterLeft, int pointerX, int grabX) { return splitterLeft + pointerX - grabX; }

Placement StoredPlacement(std::int64_t screenWidth, std::int64_t screenHeight) {
    // Integer division in C++ drops the fraction toward zero, also below zero.
    Placement p;
    // Centring uses the default width even when another width is stored: a 1920-pixel screen gives
    // 560.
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

}  // namespace browser
