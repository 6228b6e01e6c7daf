// Choosing an item runs the handler named after it, and only a command item with a
// registered handler is available.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_menu.h"
#include "disc/host_services.h"
#include "disc/module1.h"

namespace {

// Each test gets a menu of its own, so handlers registered in one test cannot be seen in the next.
// Module1 is reset before the test, the host services on both sides.
class AppDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        Module1::ResetAll();
        host::Reset();
    }
    void TearDown() override { host::Reset(); }

    // The name must exist in the bar. The reference points into the menu's own item, so it shows
    // later changes of state.
    const app::MenuItem& Item(const char* name) { return *menu.Bar().FindByName(name); }

    app::MainMenu menu;
};

// The handler name is the item name with "_Action" added, and ItemOfHandler takes it off again;
// each pair is checked in both directions.
TEST(AppHandlerNames, item_and_handler_names) {
    struct Case {
        const char* item;
        const char* handler;
    };
    for (const Case& c : {Case{"DiscOpenDiscImage", "DiscOpenDiscImage_Action"},
                          Case{"ViewAsModeMode0", "ViewAsModeMode0_Action"},
                          Case{"SerialPort19200", "SerialPort19200_Action"}}) {
        EXPECT_EQ(app::HandlerName(c.item), c.handler);
        EXPECT_EQ(app::ItemOfHandler(c.handler), c.item);
    }
    // An empty result means "not a handler name": here nothing stands before the suffix, in the
    // next line the suffix is absent.
    EXPECT_EQ(app::ItemOfHandler("_Action"), "");
    EXPECT_EQ(app::ItemOfHandler("DiscOpenDiscImage"), "");
}

TEST_F(AppDispatch, a_chosen_item_runs_the_handler_of_its_name) {
    std::vector<std::string> ran;
    for (const char* name : {"DiscOpenDiscImage", "DiscCompactDisc", "ViewAsModeMode4", "ReceiveDataImageDrive5"}) {
        // name is captured by value because the loop variable changes; ran is shared, so it
        // records the order of the calls.
        menu.Register(app::HandlerName(name), [&ran, name] {
            ran.push_back(name);
            return false;
        });
    }
    // Choose returns an optional. An empty one does not equal false, so this comparison also
    // proves that the handler ran.
    EXPECT_EQ(menu.Choose("DiscCompactDisc"), false);
    EXPECT_EQ(menu.Choose("ViewAsModeMode4"), false);
    EXPECT_EQ(menu.Choose("ReceiveDataImageDrive5"), false);
    // DiscOpenDiscImage was registered but not chosen and must be absent.
    EXPECT_EQ(ran, (std::vector<std::string>{"DiscCompactDisc", "ViewAsModeMode4", "ReceiveDataImageDrive5"}));
}

TEST_F(AppDispatch, the_handler_result_comes_back) {
    menu.Register("DiscEXALLDrive_Action", [] { return true; });  // the folder chooser was cancelled
    EXPECT_EQ(menu.Choose("DiscEXALLDrive"), true);
}

TEST_F(AppDispatch, view_as_teletext_receives_its_index_zero) {
    // A value no index uses, so a handler that never ran is not mistaken for one that received 0.
    int received = -99;
    menu.RegisterIndexed("FileViewAsTeletext_Action", [&](int index) {
        received = index;
        return false;
    });
    // The item is not auto-enabled, and Choose refuses a disabled item even when it has a handler.
    menu.Bar().SetEnabled(*menu.Bar().FindByName("FileViewAsTeletext"), true);
    EXPECT_EQ(menu.Choose("FileViewAsTeletext"), false);
    EXPECT_EQ(received, 0);
}

TEST_F(AppDispatch, titles_submenus_and_separators_run_nothing) {
    int calls = 0;
    const char* noCommand[] = {"DiscMenu", "CFCardMenu", "DiscNewDiscImage", "FileViewAsMode", "UntitledSeparator",
                               "ZARADovoSerialPort", "UntitledSeparator0", "ZARADovoTrace", "HelpMenu"};
    // Handlers are registered on purpose: the refusal must come from the kind of item, not from an
    // absent handler.
    for (const char* name : noCommand)
        menu.Register(app::HandlerName(name), [&] {
            ++calls;
            return true;
        });
    for (const char* name : noCommand) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(menu.Choose(name).has_value());
        EXPECT_FALSE(menu.CommandAvailable(Item(name)));
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(AppDispatch, a_command_without_a_handler_is_disabled_until_one_is_registered) {
    // Only the menu bar's own toggles are there from the start; every command of
    // another subsystem waits for its owner.
    std::vector<std::string> availableAtStart;
    // ForEach visits in display order, so the expected list below is in that order too. The serial
    // speeds are check items as well, but are not in it, having no handler at the start.
    menu.Bar().ForEach([&](app::MenuItem& item) {
        if (item.Routes() && menu.IsActive(item)) availableAtStart.push_back(item.Name());
    });
    EXPECT_EQ(availableAtStart,
              (std::vector<std::string>{"FileQuit", "OptionsDeleteLockedFiles", "OptionsOverwriteLockedFiles",
                                        "OptionsDeleteNonEmptyDirectories", "OptionsPadDiscImages", "OptionsPlayWave",
                                        "OptionsAutoLoad", "OptionsInterleavedDisc", "OptionsViewAsToDisc",
                                        "ZARADovoCheckBeforeTransfer"}));

    EXPECT_FALSE(menu.IsActive(Item("CFCardOpenCFImage")));
    EXPECT_FALSE(menu.Choose("CFCardOpenCFImage").has_value());

    std::vector<std::string> told;
    // The callback holds a reference to told, a local that dies before the menu does, so the
    // subscription has to be ended below.
    int id = menu.Bar().Subscribe([&](const app::MenuItem& item) { told.push_back(item.Name()); });
    int calls = 0;
    menu.Register("CFCardOpenCFImage_Action", [&] {
        ++calls;
        return false;
    });
    // Registering tells subscribers about the one item whose availability changed, which lets a
    // displayed menu refresh just that item.
    EXPECT_EQ(told, std::vector<std::string>{"CFCardOpenCFImage"});
    EXPECT_TRUE(menu.IsActive(Item("CFCardOpenCFImage")));
    EXPECT_EQ(menu.Choose("CFCardOpenCFImage"), false);
    EXPECT_EQ(calls, 1);

    // Taking the handler away makes the command unavailable again.
    menu.Unregister("CFCardOpenCFImage_Action");
    EXPECT_FALSE(menu.IsActive(Item("CFCardOpenCFImage")));
    menu.Bar().Unsubscribe(id);
}

TEST_F(AppDispatch, registering_again_replaces_the_handler) {
    std::string ran;
    menu.Register("DiscSaveDiscImage_Action", [&] { ran = "first"; return false; });
    menu.Register("DiscSaveDiscImage_Action", [&] { ran = "second"; return false; });
    // One call runs one handler; had both been kept, the order of registration would decide what
    // ran holds.
    menu.Choose("DiscSaveDiscImage");
    EXPECT_EQ(ran, "second");
}

TEST_F(AppDispatch, a_disabled_item_does_not_run_its_handler) {
    int calls = 0;
    menu.Register("FileViewAsText_Action", [&] { ++calls; return false; });
    // Not auto-enabled: disabled until menu enabling enables it.
    EXPECT_FALSE(menu.Choose("FileViewAsText").has_value());
    // A command needs both a handler and the enabled state; this supplies the second.
    menu.Bar().SetEnabled(*menu.Bar().FindByName("FileViewAsText"), true);
    EXPECT_EQ(menu.Choose("FileViewAsText"), false);
    EXPECT_EQ(calls, 1);
}

TEST_F(AppDispatch, an_unknown_name_runs_nothing) { EXPECT_FALSE(menu.Choose("NoSuchItem").has_value()); }

// Quit is the exception to the rule that a command needs a handler. Choose still returns an empty
// result without one, and a registered handler is run like that of other items.
TEST_F(AppDispatch, the_quit_item_is_available_without_a_handler) {
    EXPECT_TRUE(menu.IsActive(Item("FileQuit")));
    EXPECT_FALSE(menu.Choose("FileQuit").has_value());  // nothing registered: its own action quits
    bool ran = false;
    menu.Register("FileQuit_Action", [&] { ran = true; return false; });
    EXPECT_EQ(menu.Choose("FileQuit"), false);
    EXPECT_TRUE(ran);
}

TEST_F(AppDispatch, a_handler_may_replace_itself_while_it_runs) {
    int second = 0;
    menu.Register("DiscCompactDisc_Action", [&] {
        // This overwrites the entry whose handler is executing, so Choose must keep the running
        // one alive until it returns. The outer handler's true comes back first; the next choice
        // reaches the inner one.
        menu.Register("DiscCompactDisc_Action", [&] { ++second; return false; });
        return true;
    });
    EXPECT_EQ(menu.Choose("DiscCompactDisc"), true);
    EXPECT_EQ(menu.Choose("DiscCompactDisc"), false);
    EXPECT_EQ(second, 1);
}

}  // namespace
