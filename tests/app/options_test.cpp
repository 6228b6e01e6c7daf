// Options and speeds as check marks: toggles, the exclusive speed, start-up
// restore and close-time store, and the core's reads through host::Options.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/main_menu.h"
#include "app/options.h"
#include "disc/host_services.h"
#include "disc/module1.h"

namespace {

// The nine options as designed: item, preference key, default.
struct Expected {
    const char* item;
    const char* key;
    bool defaultChecked;
};
// The order follows the menu, not the order in which RestoreOptions and StoreOptions walk the
// keys: OverwriteLockedFiles is second here but seventh in the literal lists that pin that walk. A
// new option therefore needs an entry here and a place in both of those lists.
const Expected kOptions[] = {
    {"OptionsDeleteLockedFiles", "DeleteLocked", true},
    {"OptionsOverwriteLockedFiles", "OverwriteLockedFiles", true},
    {"OptionsDeleteNonEmptyDirectories", "DeleteNonEmptyDirectories", true},
    {"OptionsPadDiscImages", "PadDiscImages", true},
    {"OptionsPlayWave", "PlayWave", true},
    {"OptionsAutoLoad", "AutoLoad", true},
    {"OptionsInterleavedDisc", "InterleavedDisc", true},
    {"OptionsViewAsToDisc", "ViewAsToDisc", false},
    {"ZARADovoCheckBeforeTransfer", "CheckBeforeTransfer", true},
};
// CheckedSpeeds walks this array, so a result with more than one name comes out in this order.
const char* const kSpeeds[] = {"SerialPort19200", "SerialPort9600", "SerialPort4800", "SerialPort2400",
                               "SerialPort1200"};

// gtest builds the fixture, and with it menu, before SetUp and destroys it after TearDown. Both
// resets therefore run while menu is alive, and each test gets a fresh one.
class AppOptions : public ::testing::Test {
protected:
    void SetUp() override {
        Module1::ResetAll();
        host::Reset();
    }
    // Clearing the host services here, before menu is destroyed, means that a test which installed
    // menu as the host options leaves no pointer to it for the next test.
    void TearDown() override {
        host::Reset();
        Module1::ResetAll();
    }

    // A snapshot of all 14 marks (nine options, five speeds) by item name, so one map comparison
    // can prove that nothing else moved.
    std::map<std::string, bool> Marks() {
        std::map<std::string, bool> marks;
        for (const Expected& o : kOptions) marks[o.item] = menu.IsChecked(o.item);
        for (const char* s : kSpeeds) marks[s] = menu.IsChecked(s);
        return marks;
    }

    // Returns a list rather than one name so that a broken exclusive group shows up: no mark gives
    // an empty list, two marks give two entries, and both differ from the expected single name.
    std::vector<std::string> CheckedSpeeds() {
        std::vector<std::string> checked;
        for (const char* s : kSpeeds)
            if (menu.IsChecked(s)) checked.push_back(s);
        return checked;
    }

    app::MainMenu menu;
};

TEST_F(AppOptions, choosing_an_option_flips_only_its_own_mark) {
    for (const Expected& o : kOptions) {
        SCOPED_TRACE(o.item);
        auto before = Marks();
        EXPECT_EQ(menu.Choose(o.item), false);
        auto after = Marks();
        EXPECT_EQ(after[o.item], !before[o.item]);
        // The flip has been checked, so it is undone in the copy. The next comparison then covers
        // the other 13 marks, and names the one that moved if it fails.
        after[o.item] = before[o.item];
        EXPECT_EQ(after, before);
        EXPECT_EQ(menu.Choose(o.item), false);
        EXPECT_EQ(Marks(), before) << "choosing twice restores";
    }
}

// FindByName's result is dereferenced at once, so every name in the two tables has to be an item
// of the bar.
TEST_F(AppOptions, no_option_or_speed_item_has_a_shortcut) {
    for (const Expected& o : kOptions) EXPECT_EQ(menu.Bar().FindByName(o.item)->Shortcut(), "");
    for (const char* s : kSpeeds) EXPECT_EQ(menu.Bar().FindByName(s)->Shortcut(), "");
}

TEST_F(AppOptions, restore_takes_each_stored_value_or_its_default) {
    // Absent keys: the default. The reader is the preferences store's, which also
    // gives the default for a key of another type.
    std::vector<std::string> asked;
    // Returning def for each key plays a store with nothing in it, and asked records the order of
    // the reads, which the literal list below pins.
    app::RestoreOptions(menu, [&](const std::string& key, bool def) {
        asked.push_back(key);
        return def;
    });
    for (const Expected& o : kOptions) EXPECT_EQ(menu.IsChecked(o.item), o.defaultChecked) << o.item;
    EXPECT_EQ(asked, (std::vector<std::string>{"DeleteLocked", "DeleteNonEmptyDirectories", "PadDiscImages",
                                               "PlayWave", "AutoLoad", "InterleavedDisc", "OverwriteLockedFiles",
                                               "ViewAsToDisc", "CheckBeforeTransfer"}));

    // Every stored value the opposite of its default.
    app::RestoreOptions(menu, [](const std::string& key, bool def) { return !def; });
    // The reader gave !def, so ViewAsToDisc is now checked and the other eight are not. This rules
    // out a restore that ignores the reader and just applies the defaults.
    for (const Expected& o : kOptions) EXPECT_EQ(menu.IsChecked(o.item), !o.defaultChecked) << o.item;
}

TEST_F(AppOptions, restore_checks_19200_whatever_was_chosen_before) {
    // Without handlers the speed items are inactive, so this has to come before the Choose. The
    // close callback is left empty because no port is open in this test.
    app::RegisterSpeedHandlers(menu, {});
    menu.Choose("SerialPort2400");
    app::RestoreOptions(menu, [](const std::string&, bool def) { return def; });
    // The single-entry list proves two things: 19200 is checked, and the mark that Choose put on
    // 2400 is gone.
    EXPECT_EQ(CheckedSpeeds(), std::vector<std::string>{"SerialPort19200"});
}

TEST_F(AppOptions, store_writes_every_option_under_its_key) {
    // Puts the marks at their defaults first, so that the two choices below have known results:
    // ViewAsToDisc goes from false to true, CheckBeforeTransfer from true to false. One change in
    // each direction shows that the marks are written, not the defaults.
    app::RestoreOptions(menu, [](const std::string&, bool def) { return def; });
    menu.Choose("OptionsViewAsToDisc");
    menu.Choose("ZARADovoCheckBeforeTransfer");
    std::vector<std::pair<std::string, bool>> written;
    // The writer only collects the pairs, in call order. The comparison is of whole vectors, so a
    // key that is missing, doubled or moved fails as well as a wrong value.
    app::StoreOptions(menu, [&](const std::string& key, bool value) { written.emplace_back(key, value); });
    EXPECT_EQ(written, (std::vector<std::pair<std::string, bool>>{
                           {"DeleteLocked", true},
                           {"DeleteNonEmptyDirectories", true},
                           {"PadDiscImages", true},
                           {"PlayWave", true},
                           {"AutoLoad", true},
                           {"InterleavedDisc", true},
                           {"OverwriteLockedFiles", true},
                           {"ViewAsToDisc", true},
                           {"CheckBeforeTransfer", false},
                       }));
}

TEST_F(AppOptions, a_toggle_writes_no_preference_and_touches_nothing_else) {
    // The toggle has no writer to call: the stored value changes only through StoreOptions.
    app::RestoreOptions(menu, [](const std::string&, bool def) { return def; });
    // Set after the restore, so that only the Choose below could turn the flag on.
    Module1::gDirty = false;
    menu.Choose("OptionsPadDiscImages");
    EXPECT_FALSE(menu.IsChecked("OptionsPadDiscImages"));
    EXPECT_FALSE(Module1::gDirty);
    EXPECT_EQ(CheckedSpeeds(), std::vector<std::string>{"SerialPort19200"});
}

TEST_F(AppOptions, speed_items_wait_for_the_owner_of_the_port) {
    EXPECT_FALSE(menu.IsActive(*menu.Bar().FindByName("SerialPort9600")));
    // An empty callback is enough to make the items active; activity depends on the registration,
    // not on there being something to call.
    app::RegisterSpeedHandlers(menu, {});
    EXPECT_TRUE(menu.IsActive(*menu.Bar().FindByName("SerialPort9600")));
}

TEST_F(AppOptions, choosing_a_speed_checks_it_alone_and_closes_an_open_port) {
    int closes = 0;
    app::RegisterSpeedHandlers(menu, [&] { ++closes; });
    struct Step {
        const char* choose;
        bool portOpen;
        // A running total over all the steps, not a count for this step alone. It stays at 2 in
        // the last step because the port is already closed there.
        int closesAfter;
    };
    const Step steps[] = {
        {"SerialPort4800", false, 0},
        {"SerialPort1200", true, 1},
        {"SerialPort1200", true, 2},  // choosing the checked speed keeps it and still closes the port
        {"SerialPort19200", false, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.choose);
        // Plays the part of the port's owner, so that each step starts with the port in the state
        // it names.
        Module1::gSerialPortOpen = s.portOpen;
        EXPECT_EQ(menu.Choose(s.choose), false);
        EXPECT_EQ(CheckedSpeeds(), std::vector<std::string>{s.choose});
        EXPECT_EQ(closes, s.closesAfter);
        // The callback does nothing but count, so the flag can only have been cleared on the
        // menu's side of the call, not by the owner of the port.
        EXPECT_FALSE(Module1::gSerialPortOpen);
    }
}

TEST_F(AppOptions, the_core_reads_and_sets_check_marks_through_host_options) {
    // From here the host's reads go to menu itself, not to a copy: the marks set by the restore
    // and by the later Choose are both visible through host::OptionChecked.
    app::InstallAsHostOptions(menu);
    app::RestoreOptions(menu, [](const std::string&, bool def) { return def; });
    EXPECT_TRUE(host::OptionChecked("OptionsPadDiscImages"));
    EXPECT_FALSE(host::OptionChecked("OptionsViewAsToDisc"));
    EXPECT_TRUE(host::OptionChecked("SerialPort19200"));
    menu.Choose("OptionsInterleavedDisc");
    EXPECT_FALSE(host::OptionChecked("OptionsInterleavedDisc"));
    // The opposite direction: a mark set through the host interface shows up in the menu.
    host::Current().options->SetChecked("OptionsAutoLoad", false);
    EXPECT_FALSE(menu.IsChecked("OptionsAutoLoad"));
    // An unknown name reads as unchecked and does not fail.
    EXPECT_FALSE(host::OptionChecked("NoSuchItem"));
}

TEST_F(AppOptions, a_menu_that_goes_away_stops_being_the_host_options) {
    {
        // The inner scope ends this menu's life while it is still installed, and no explicit
        // host::Reset() comes in between, so the menu has to withdraw by itself.
        app::MainMenu shortLived;
        app::InstallAsHostOptions(shortLived);
        EXPECT_EQ(host::Current().options, &shortLived);
    }
    // Something still stands in for the options after the menu has gone, so callers need no null
    // check.
    EXPECT_NE(host::Current().options, nullptr);
    host::OptionChecked("OptionsPadDiscImages");  // must not reach the dead menu
}

}  // namespace
