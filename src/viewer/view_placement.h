// Where a view window opens: the place and size the last view window had when
// it closed (ViewLeft, ViewTop, ViewWidth, ViewHeight), each falling back by
// itself to a 611 x 359 window centred on the main screen.
#pragma once

#include <cstdint>
#include <string>

namespace viewer {

inline constexpr int kViewDefaultWidth = 611;
inline constexpr int kViewDefaultHeight = 359;
inline constexpr int kViewMinSize = 64;
inline constexpr int kViewMaxSize = 32000;

struct ViewPlacement {
    std::int64_t left = 0, top = 0, width = kViewDefaultWidth, height = kViewDefaultHeight;
    bool operator==(const ViewPlacement&) const = default;
};

// From the preferences; the default centres on a screen of that size whose
// corner is at screenLeft, screenTop, the fraction dropped toward zero. The size is kept within 64 to 32000 and the
// place within +-32000.
ViewPlacement StoredViewPlacement(std::int64_t screenWidth, std::int64_t screenHeight, std::int64_t screenLeft = 0,
                                  std::int64_t screenTop = 0);
// Keeps the place and size in the preferences and writes the preferences file.
void StoreViewPlacement(const ViewPlacement& placement);

// The same for another 611 x 359 window keeping its place under its own keys:
// prefix + "Left", "Top", "Width", "Height" (the console: "CLI").
ViewPlacement StoredPlacementUnder(const std::string& prefix, std::int64_t screenWidth, std::int64_t screenHeight,
                                   std::int64_t screenLeft = 0, std::int64_t screenTop = 0);
void StorePlacementUnder(const std::string& prefix, const ViewPlacement& placement);

}  // namespace viewer
