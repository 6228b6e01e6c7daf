/*
 * Loads and saves a window's place and size as four integer preferences under a key prefix; the
 * view window uses the prefix "View".
 */
#include "viewer/view_placement.h"

#include <algorithm>

#include "prefs/xml_preferences.h"

namespace viewer {

ViewPlacement StoredViewPlacement(std::int64_t screenWidth, std::int64_t screenHeight, std::int64_t screenLeft,
                                  std::int64_t screenTop) {
    return StoredPlacementUnder("View", screenWidth, screenHeight, screenLeft, screenTop);
}

void StoreViewPlacement(const ViewPlacement& placement) { StorePlacementUnder("View", placement); }

ViewPlacement StoredPlacementUnder(const std::string& prefix, std::int64_t screenWidth, std::int64_t screenHeight,
                                   std::int64_t screenLeft, std::int64_t screenTop) {
    ViewPlacement p;
    // The centring uses the default size even when another width is stored: on a 1920 wide screen
    // at 0, left is (1920 - 611) / 2 = 654.
    p.left = XMLPreferences::GetPrefInteger(prefix + "Left", screenLeft + (screenWidth - kViewDefaultWidth) / 2);
    p.top = XMLPreferences::GetPrefInteger(prefix + "Top", screenTop + (screenHeight - kViewDefaultHeight) / 2);
    // Stored numbers are clamped, since a preference can hold any integer.
    p.width = std::clamp<std::int64_t>(XMLPreferences::GetPrefInteger(prefix + "Width", kViewDefaultWidth),
                                       kViewMinSize, kViewMaxSize);
    p.height = std::clamp<std::int64_t>(XMLPreferences::GetPrefInteger(prefix + "Height", kViewDefaultHeight),
                                        kViewMinSize, kViewMaxSize);
    // Negative places stay allowed, because a screen can lie left of or above the main one.
    p.left = std::clamp<std::int64_t>(p.left, -kViewMaxSize, kViewMaxSize);
    p.top = std::clamp<std::int64_t>(p.top, -kViewMaxSize, kViewMaxSize);
    return p;
}

void StorePlacementUnder(const std::string& prefix, const ViewPlacement& placement) {
    XMLPreferences::SetPrefInteger(prefix + "Left", placement.left);
    XMLPreferences::SetPrefInteger(prefix + "Top", placement.top);
    XMLPreferences::SetPrefInteger(prefix + "Width", placement.width);
    XMLPreferences::SetPrefInteger(prefix + "Height", placement.height);
    // Written once, after all four values are set.
    XMLPreferences::WritePrefFile();
}

}  // namespace viewer
