// The main window's layout rule and where it opens.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "browser/main_window_layout.h"
#include "prefs/xml_preferences.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"

using browser::LayoutFor;
using browser::MainLayout;
using browser::Placement;

namespace {

// Checks the arithmetic of the main window's layout and place against tables, without making a
// window. LayoutFor turns a split and a window size into the tree, the 6 wide splitter, the list,
// the status bar and the width of the status text. StoredPlacement reads the wanted place from the
// preferences, or centres a default one, and FitToScreens then moves and shrinks it to suit the
// screens. The Placements cases use a preferences file in a temporary folder, while the others are
// pure calculations.
TEST(MainWindowLayout, LayoutRuleTable) {
    struct Row { int split, w, h; std::optional<MainLayout> want; };
    const Row rows[] = {
        {200, 800, 600, MainLayout{{0, 0, 200, 572}, {200, 0, 6, 572}, {206, 0, 594, 572}, {0, 572, 800, 28}, 760}},
        {200, 1000, 600, MainLayout{{0, 0, 200, 572}, {200, 0, 6, 572}, {206, 0, 794, 572}, {0, 572, 1000, 28}, 960}},
        {250, 800, 500, MainLayout{{0, 0, 250, 472}, {250, 0, 6, 472}, {256, 0, 544, 472}, {0, 472, 800, 28}, 760}},
        {199, 800, 600, std::nullopt},
        {398, 400, 300, MainLayout{{0, 0, 398, 272}, {398, 0, 6, 272}, {404, 0, 0, 272}, {0, 272, 400, 28}, 360}},
    };
    // For split 200 in 800 x 600 the panes are 600 - 28 = 572 high, the list is 800 - 206 = 594
    // wide and the text 800 - 40 = 760. Split 199 gives no layout. Split 398 in a width of 400
    // puts the list at 404, and its width is held at 0 instead of -4.
    for (const Row& r : rows) EXPECT_EQ(LayoutFor(r.split, r.w, r.h), r.want) << r.split << " " << r.w << "x" << r.h;
}

TEST(MainWindowLayout, ATallerStatusLineTakesItsHeightFromThePanes) {
    EXPECT_EQ(LayoutFor(200, 800, 600, 40),
              (MainLayout{{0, 0, 200, 560}, {200, 0, 6, 560}, {206, 0, 594, 560}, {0, 560, 800, 40}, 760}));
    EXPECT_EQ(LayoutFor(200, 800, 600, 12), LayoutFor(200, 800, 600)) << "never below 28";
}

TEST(MainWindowLayout, SplitterDragKeepsTheGrabOffset) {
    // The new split is the old one plus the pointer's x less the grab offset: 200 + 53 - 3 = 250.
    // The 199 below is returned as it is; refusing it is left to LayoutFor.
    EXPECT_EQ(browser::DraggedSplit(200, 53, 3), 250);
    EXPECT_EQ(browser::DraggedSplit(200, 2, 3), 199);
}

class Placements : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is set before InitPrefFile, so that the file is looked for in the temporary
        // folder.
        XMLPreferences::SetPreferencesFolderProvider([this] { return std::optional(dir.path()); });
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    }
    // Runs while dir still exists, as gtest calls TearDown before the fixture's members are
    // destroyed.
    void TearDown() override { XMLPreferences::ResetAll(); }
    FakeHost host;
    TempDir dir;
};

TEST_F(Placements, DefaultsCentreAnEightHundredBySixHundredWindow) {
    struct Row { std::int64_t sw, sh; Placement want; };
    const Row rows[] = {
        {1366, 768, {283, 84, 800, 600}},
        {1441, 900, {320, 150, 800, 600}},
        {640, 480, {-80, -60, 800, 600}},
        {639, 479, {-80, -60, 800, 600}},
    };
    // Halves are cut toward zero: (1441 - 800) / 2 is 320 and (639 - 800) / 2 is -80. A negative
    // place is allowed here, since fitting it to the screens is a later step.
    for (const Row& r : rows) EXPECT_EQ(browser::StoredPlacement(r.sw, r.sh), r.want) << r.sw;
}

TEST_F(Placements, EachKeyFallsBackByItself) {
    XMLPreferences::SetPrefInteger("MainWidth", 1000);
    XMLPreferences::SetPrefInteger("MainTop", 7);
    // The left edge stays 283, which centres the default width of 800; centring the stored 1000
    // would give 183.
    EXPECT_EQ(browser::StoredPlacement(1366, 768), (Placement{283, 7, 1000, 600}));
    browser::StorePlacement({1, 2, 300, 400});
    // Written out and read in again, so the last comparison sees what the file holds.
    XMLPreferences::WritePrefFile();
    XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
    EXPECT_EQ(browser::StoredPlacement(1366, 768), (Placement{1, 2, 300, 400}));
    EXPECT_TRUE(host.messages.empty());
}

// The main window's stored place as start-up fits it to the screens.
app::WindowPlace Fit(const app::WindowPlace& stored, const std::vector<app::ScreenArea>& screens,
                     const app::FrameMargins& frame = {}) {
    return app::FitToScreens(stored, screens, frame, browser::kMainWindowLimits);
}

TEST(MainWindowLayout, StoredPlacementsAreBroughtOntoTheScreens) {
    const std::vector<app::ScreenArea> laptop{{0, 0, 1366, 768}};
    const std::vector<app::ScreenArea> small{{0, 0, 640, 480}};
    const std::vector<app::ScreenArea> two{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    // Beyond 32 bits, so sums such as left plus width have to be made in 64 bits.
    const std::int64_t huge = std::int64_t(1) << 40;
    struct Row { const char* what; std::vector<app::ScreenArea> screens; app::WindowPlace stored, want; };
    const Row rows[] = {
        {"on the screen: as stored, narrow width raised", laptop, {31, 42, 300, 500}, {31, 42, 400, 500}},
        {"the default on a small screen", small, {-80, -60, 800, 600}, {0, 0, 640, 480}},
        {"partly on the screen", laptop, {1300, 700, 800, 600}, {566, 168, 800, 600}},
        {"negative size", laptop, {10, 10, -5, -100}, {10, 10, 400, 64}},
        {"larger than the screen", laptop, {0, 0, 2000, 1000}, {0, 0, 1366, 768}},
        {"huge size", laptop, {0, 0, huge, huge}, {0, 0, 1366, 768}},
        {"huge size off the screen", laptop, {huge, 0, huge, 600}, {0, 84, 1366, 600}},
        {"right of the screen", laptop, {5000, 100, 800, 600}, {283, 84, 800, 600}},
        {"touching the right edge", laptop, {1366, 0, 800, 600}, {283, 84, 800, 600}},
        {"left of the screen", laptop, {-900, 0, 800, 600}, {283, 84, 800, 600}},
        {"below the screen", laptop, {0, 768, 800, 600}, {283, 84, 800, 600}},
        {"far away", laptop, {-huge, huge, 800, 600}, {283, 84, 800, 600}},
        {"on the second screen", two, {2000, 100, 800, 600}, {2000, 100, 800, 600}},
        {"across both screens: onto the one showing most of it", two, {100, 0, 3000, 900}, {0, 0, 1920, 900}},
        {"mostly on the second screen", two, {2900, 500, 800, 600}, {2400, 424, 800, 600}},
        {"off both screens: centred on the main one", two, {3300, 100, 800, 600}, {560, 240, 800, 600}},
        {"smaller than the window's minimum", {{0, 0, 320, 240}}, {50, 50, 800, 600}, {0, 0, 400, 240}},
        {"no screens: the window's own limits", {}, {huge, -huge, huge, -3}, {32000, -32000, 32000, 64}},
    };
    // A window partly on a screen is pushed inside it: 1366 - 800 = 566 and 768 - 600 = 168. One
    // that merely touches an edge counts as off the screen and is centred. Across two screens the
    // larger visible part decides: 1820 columns on the first against 1180 on the second. The
    // minimum width of 400 wins even over a screen 320 wide.
    for (const Row& r : rows) EXPECT_EQ(Fit(r.stored, r.screens), r.want) << r.what;
}

// The whole window, its frame included, on the available area of the screen it
// opens on, at any scale: a screen of W x H pixels at scale s is an area of
// W/s x H/s (rounded) in the window's coordinates.
TEST(MainWindowLayout, TheWholeWindowShowsAtEveryScale) {
    const app::FrameMargins frame{4, 30, 4, 4};  // a title bar and thin borders
    struct Row { const char* what; std::vector<app::ScreenArea> screens; app::WindowPlace stored, want; };
    const Row rows[] = {
        // Centred at 1x on 1280 x 1024, then started at 1.5 (853 x 683): moved.
        {"1280x1024 at 1.5, placed at 1x", {{0, 0, 853, 683}}, {240, 212, 800, 600}, {45, 49, 800, 600}},
        {"1280x1024 at 1, placed at 1x", {{0, 0, 1280, 1024}}, {240, 212, 800, 600}, {240, 212, 800, 600}},
        // Stored as large as the screen at 1x, started at 1.5: moved and shrunk.
        {"1280x1024 at 1.5, the whole screen at 1x", {{0, 0, 853, 683}}, {0, 0, 1272, 990}, {0, 0, 845, 649}},
        {"1280x1024 at 2", {{0, 0, 640, 512}}, {240, 212, 800, 600}, {0, 0, 632, 478}},
        {"1920x1080 at 1.25", {{0, 0, 1536, 864}}, {1000, 400, 800, 600}, {728, 230, 800, 600}},
        // A panel along the top: the available area starts below it.
        {"below a panel", {{0, 32, 1366, 736}}, {100, 0, 800, 600}, {100, 32, 800, 600}},
        {"a second screen at 1.5 beside one at 1", {{0, 0, 1920, 1080}, {1920, 0, 1280, 720}},
         {2500, 300, 800, 600}, {2392, 86, 800, 600}},
    };
    for (const Row& r : rows) {
        // The place is that of the frame's corner and the size that of the inside. At 1.5 the left
        // edge is 853 - 8 - 800 = 45 and the top 683 - 34 - 600 = 49.
        const app::WindowPlace got = Fit(r.stored, r.screens, frame);
        EXPECT_EQ(got, r.want) << r.what;
    }
}

}  // namespace
