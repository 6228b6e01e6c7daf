// The ZARA Dovo items of the console and the program-typing windows.
#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "disc/operation_gate.h"
#include "link/console_commands.h"
#include "support/fake_host.h"

namespace {

// Checks that choosing a console menu item opens its window only when a serial port exists and no
// other operation is running. Each test builds the commands from a port-listing lambda and this
// recording fake, registers them with a menu and chooses the items by handler name. The fake notes
// each window as a word, which the tests compare with the case table or expect to be absent.
class FakeConsoleWindows final : public serial::ConsoleWindows {
public:
    void ShowConsole() override { shown.push_back("console"); }
    void ShowTypingWindow(serial::BbcProgram program) override {
        // Any program other than Transfer is recorded as "format".
        shown.push_back(program == serial::BbcProgram::Transfer ? "basic" : "format");
    }
    std::vector<std::string> shown;
};

struct ItemCase {
    const char* handler;
    const char* window;
};
const ItemCase kCases[] = {
    {"ZARADovoCli", "console"},
    {"ZARADovoSendBasicProgram", "basic"},
    {"ZARADovoSendFormatProgram", "format"},
};

TEST(ConsoleCommands, EachItemOpensItsWindowWhenThereIsAPort) {
    FakeHost host;
    FakeConsoleWindows windows;
    serial::ConsoleCommands commands([] { return std::vector<serial::PortInfo>{{"ttyS0", "/dev/ttyS0"}}; }, windows);
    app::MainMenu menu;
    commands.Register(menu);
    for (const ItemCase& c : kCases) {
        // Without this the second pass would compare {"console", "basic"} with {"basic"}.
        windows.shown.clear();
        EXPECT_EQ(menu.Choose(c.handler), std::optional<bool>(false)) << c.handler;
        EXPECT_EQ(windows.shown, std::vector<std::string>{c.window});
    }
    EXPECT_TRUE(host.messages.empty());
    commands.Unregister(menu);
    // The lookup takes the name with its _Action suffix, while Choose is given the bare name.
    EXPECT_FALSE(menu.HasHandler("ZARADovoCli_Action"));
}

TEST(ConsoleCommands, NoSerialPortIsReportedAndNothingOpens) {
    FakeHost host;
    FakeConsoleWindows windows;
    serial::ConsoleCommands commands([] { return std::vector<serial::PortInfo>{}; }, windows);
    app::MainMenu menu;
    commands.Register(menu);
    for (const ItemCase& c : kCases) (void)menu.Choose(c.handler);
    EXPECT_TRUE(windows.shown.empty());
    // One message per row of kCases, so a row added there changes this count and the next.
    EXPECT_EQ(host.messages, std::vector<std::string>(3, "No Serial Ports Found On System"));
    EXPECT_EQ(host.messageTitles, std::vector<std::string>(3, ""));
}

TEST(ConsoleCommands, NothingOpensWhileAnotherOperationHoldsTheLink) {
    FakeHost host;
    FakeConsoleWindows windows;
    // A port is listed here so that a missing one cannot be what keeps the windows shut.
    serial::ConsoleCommands commands([] { return std::vector<serial::PortInfo>{{"ttyS0", "/dev/ttyS0"}}; }, windows);
    app::MainMenu menu;
    commands.Register(menu);
    // Held in a named local so that it lasts through the loop; a discarded result would be
    // destroyed before the first Choose.
    auto other = ops::TryAcquire("Receiving Disc Image");
    for (const ItemCase& c : kCases) (void)menu.Choose(c.handler);
    EXPECT_TRUE(windows.shown.empty());
}

}  // namespace
