#include "viewer/view_placement.h"

#include <algorithm>

#include "prefs/xml_preferences.h"

namespace viewer {

ViewPlacement StoredViewPlacement(std::int64_t screenWidth, std::int64_t screenHeight) {
    ViewPlacement p;
    p.left = XMLPreferences::GetPrefInteger("ViewLeft", (screenWidth - kViewDefaultWidth) / 2);
    p.top = XMLPreferences::GetPrefInteger("ViewTop", (screenHeight - kViewDefaultHeight) / 2);
    p.width = std::clamp<std::int64_t>(XMLPreferences::GetPrefInteger("ViewWidth", kViewDefaultWidth), kViewMinSize,
                                       kViewMaxSize);
    p.height = std::clamp<std::int64_t>(XMLPreferences::GetPrefInteger("ViewHeight", kViewDefaultHeight),
                                        kViewMinSize, kViewMaxSize);
    p.left = std::clamp<std::int64_t>(p.left, -kViewMaxSize, kViewMaxSize);
    p.top = std::clamp<std::int64_t>(p.top, -kViewMaxSize, kViewMaxSize);
    return p;
}

void StoreViewPlacement(const ViewPlacement& placement) {
    XMLPreferences::SetPrefInteger("ViewLeft", placement.left);
    XMLPreferences::SetPrefInteger("ViewTop", placement.top);
    XMLPreferences::SetPrefInteger("ViewWidth", placement.width);
    XMLPreferences::SetPrefInteger("ViewHeight", placement.height);
    XMLPreferences::WritePrefFile();
}

}  // namespace viewer
