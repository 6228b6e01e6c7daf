// Menu enabling from the selected row and the trace state, documents handed over
// by the desktop, shortcut texts and the about box's link messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "app/about_links.h"
#include "app/application.h"
#include "app/main_menu.h"
#include "app/shortcut_text.h"
#include "disc/host_services.h"
#include "disc/module1.h"

namespace {

// Items that a directory row enables and a file row disables; kFileViews holds the opposite group.
// An item whose enabling comes to depend on the selected row belongs in one of the two lists, or
// these tests do not notice it.
const char* const kListings[] = {"FileViewAsCAT", "FileViewAsCATALL", "FileViewAsEX", "FileViewAsEXALL"};
// FileViewAsMode is a submenu and auto-enabled, the others here are not, which is why the
// update-pass test expects it to differ from FileViewAsText when nothing is selected.
const char* const kFileViews[] = {"FileViewAsText",      "FileViewAsHex",  "FileViewAsBasic",   "FileViewAsWordwise",
                                  "FileDisassembleFile", "FileViewAsMode", "FileViewAsTeletext"};

// Module1's variables and the host services outlive a single test, so both are reset before and
// after each one. The menu is a member and therefore new for each test; it is built before SetUp
// runs.
class AppEnabling : public ::testing::Test {
protected:
    void SetUp() override {
        Module1::ResetAll();
        host::Reset();
    }
    void TearDown() override {
        host::Reset();
        Module1::ResetAll();
    }

    // The name must exist in the bar, as the result of the lookup is dereferenced directly.
    bool Enabled(const char* name) { return menu.Bar().FindByName(name)->Enabled(); }
    // Puts both groups into one known state, so that an item left untouched can be told from one
    // that was set.
    void SetAll(bool enabled) {
        for (const char* n : kListings) menu.Bar().SetEnabled(*menu.Bar().FindByName(n), enabled);
        for (const char* n : kFileViews) menu.Bar().SetEnabled(*menu.Bar().FindByName(n), enabled);
    }
    // A list whose rows have these attribute letters in column 1.
    static app::FileListAccess List(std::vector<std::string> attrs) {
        app::FileListAccess list;
        // The lambdas copy attrs, because the parameter is gone once List returns while the list
        // goes on being used.
        list.rowCount = [attrs] { return static_cast<std::int64_t>(attrs.size()); };
        list.cellText = [attrs](std::int64_t row, int column) {
            // ADD_FAILURE records the failure but does not return. For column 1 the at() below
            // then throws, also for a negative row, which becomes a huge index.
            if (row < 0 || row >= static_cast<std::int64_t>(attrs.size())) ADD_FAILURE() << "row " << row << " read";
            return column == 1 ? attrs.at(row) : std::string("NAME");
        };
        return list;
    }

    app::MainMenu menu;
};

// Row -1, an empty list and a selection past the end must leave the items as they were and must
// not read a cell, which List would report as a failure.
TEST_F(AppEnabling, the_selected_row_decides_listings_or_file_views) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        std::int64_t selected;
        int expect;  // 1 directory, 0 file, -1 untouched
    };
    const Case cases[] = {
        {"directory row DLR", {"LWR", "DLR"}, 1, 1},
        {"directory row D alone", {"D"}, 0, 1},
        {"file row LWR", {"DLR", "LWR"}, 1, 0},
        {"file row without letters", {""}, 0, 0},
        {"no row selected", {"DLR"}, -1, -1},
        {"empty list", {}, 0, -1},
        {"selection past the end", {"LWR"}, 3, -1},
    };
    for (const Case& c : cases) {
        // With expect -1 the right answer is the earlier state. A single pass starting from
        // disabled could not tell "left alone" from "disabled", so each case runs from both
        // states.
        for (bool before : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (before ? ", all enabled before" : ", all disabled before"));
            SetAll(before);
            app::EnableMenuItems(menu.Bar(), c.selected, List(c.rows), false, false);
            // For {"LWR", "DLR"} with row 1 selected, expect is 1: the listings must be enabled
            // and the file views disabled. Row 1 of {"DLR", "LWR"} gives 0 and the reverse.
            for (const char* n : kListings) EXPECT_EQ(Enabled(n), c.expect == -1 ? before : c.expect == 1) << n;
            for (const char* n : kFileViews) EXPECT_EQ(Enabled(n), c.expect == -1 ? before : c.expect == 0) << n;
        }
    }
}

// Each item is enabled exactly while its own flag is false. The eight combinations show that
// neither the other flag nor the selected row has a say.
TEST_F(AppEnabling, trace_items_follow_the_trace_flags_with_or_without_a_row) {
    for (std::int64_t selected : {-1, 0}) {
        for (bool window : {false, true}) {
            for (bool file : {false, true}) {
                app::EnableMenuItems(menu.Bar(), selected, List({"LWR"}), window, file);
                EXPECT_EQ(Enabled("TraceWindow"), !window);
                EXPECT_EQ(Enabled("TraceToFile"), !file);
            }
        }
    }
}

// Both items start out auto-enabled, so they are disabled first; an enabling pass that reached too
// far would switch them back on.
TEST_F(AppEnabling, other_items_are_left_alone) {
    menu.Bar().SetEnabled(*menu.Bar().FindByName("FileSelectAll"), false);
    menu.Bar().SetEnabled(*menu.Bar().FindByName("ViewAsModeMode2"), false);
    app::EnableMenuItems(menu.Bar(), 0, List({"LWR"}), false, false);
    EXPECT_FALSE(Enabled("FileSelectAll"));
    EXPECT_FALSE(Enabled("ViewAsModeMode2"));
}

// Follows the whole path: Update calls the enabler that the App gave the menu, which takes the row
// from Module1::mSelectedItem, its letters from the file list and the trace state from Module1.
TEST_F(AppEnabling, the_update_pass_ends_in_the_application_objects_enabling) {
    app::App application(menu);
    application.SetFileList(List({"DLR", "LWR"}));
    Module1::mSelectedItem = 0;
    Module1::gTraceWindow = true;
    menu.Update();
    for (const char* n : kListings) EXPECT_TRUE(Enabled(n)) << n;
    for (const char* n : kFileViews) EXPECT_FALSE(Enabled(n)) << n;
    EXPECT_FALSE(Enabled("TraceWindow"));
    EXPECT_TRUE(Enabled("TraceToFile"));

    // Nothing selected: the menu system's own pass leaves the governed items
    // disabled and View As Mode (auto-enabled) enabled.
    Module1::mSelectedItem = -1;
    Module1::gTraceWindow = false;
    menu.Update();
    // EnableMenuItems itself leaves these alone for row -1. They are off again after the first
    // pass enabled them because Update returns items to their automatic state before the enabler
    // runs.
    for (const char* n : kListings) EXPECT_FALSE(Enabled(n)) << n;
    EXPECT_FALSE(Enabled("FileViewAsText"));
    EXPECT_TRUE(Enabled("FileViewAsMode"));
    EXPECT_TRUE(Enabled("TraceWindow"));
    EXPECT_TRUE(Enabled("FileSelectAll"));
}

// Row 0 is selected but no list was handed over, so the file views stay disabled. The trace items
// need no row and are enabled all the same.
TEST_F(AppEnabling, without_a_file_list_no_row_is_read) {
    app::App application(menu);
    Module1::mSelectedItem = 0;
    menu.Update();
    EXPECT_FALSE(Enabled("FileViewAsText"));
    EXPECT_TRUE(Enabled("TraceWindow"));
}

// The inner scope ends the App while the menu lives on, so the App has to withdraw its enabler
// from the menu when it is destroyed.
TEST_F(AppEnabling, the_enabler_goes_with_the_application_object) {
    {
        app::App application(menu);
    }
    Module1::gTraceWindow = true;
    menu.Update();  // must not call into the destroyed object
    EXPECT_FALSE(Enabled("TraceWindow"));  // not auto-enabled, and nobody enables it
}

// Adds nothing to the fixture; the separate class gives the document tests a suite name of their
// own.
class AppDocuments : public AppEnabling {};

TEST_F(AppDocuments, documents_wait_for_the_main_window_then_open_in_order) {
    app::App application(menu);
    application.EventOpenDocument("/images/a.adl");
    application.EventOpenDocument("/images/b.dat");
    EXPECT_EQ(application.PendingDocuments().size(), 2u);

    std::vector<std::string> opened;
    // Setting the handler empties the queue: both waiting files are delivered, oldest first,
    // before this call returns. Later documents go straight to the handler.
    application.SetOpenDocumentHandler([&](const std::filesystem::path& f) { opened.push_back(f.string()); });
    EXPECT_EQ(opened, (std::vector<std::string>{"/images/a.adl", "/images/b.dat"}));
    EXPECT_TRUE(application.PendingDocuments().empty());

    application.EventOpenDocument("/images/c.adf");
    EXPECT_EQ(opened.back(), "/images/c.adf");
    EXPECT_EQ(opened.size(), 3u);
}

TEST_F(AppDocuments, a_document_replaces_a_changed_disc_without_a_question) {
    // The request goes straight to the main window's open; nothing is asked here.
    struct Asker : host::MessageBoxes {
        int asked = 0;
        void Show(const std::string&, const std::string&) override { ++asked; }
        // Answers yes so that a question, if one were asked, would not stop the open; the count
        // alone then gives it away.
        bool AskYesNo(const std::string&, const std::string&) override { ++asked; return true; }
    } asker;
    host::Services s;
    s.messages = &asker;
    host::Install(s);
    Module1::gDirty = true;
    app::App application(menu);
    int opens = 0;
    application.SetOpenDocumentHandler([&](const std::filesystem::path&) { ++opens; });
    application.EventOpenDocument("/images/a.adl");
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(asker.asked, 0);
}

TEST(AppShortcutText, mac_modifiers_become_linux_ones) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Cmd becomes Ctrl, Option becomes Alt and Shift stays. In "Cmd++" the second plus is the key
    // itself and must survive the treatment of plus as a separator.
    for (const Case& c : {Case{"Cmd+O", "Ctrl+O"}, Case{"Cmd+Shift+D", "Ctrl+Shift+D"},
                          Case{"Cmd+Option+D", "Ctrl+Alt+D"}, Case{"Shift+X", "Shift+X"}, Case{"", ""},
                          Case{"Cmd++", "Ctrl++"}}) {
        EXPECT_EQ(app::PortableShortcut(c.in), c.out) << c.in;
    }
}

TEST(AppAboutLinks, failure_message_form) {
    // The text is appended as it came, with its line end, and an empty text still leaves the comma
    // and space.
    EXPECT_EQ(app::LinkFailureMessage(3, "oops\n"), "Error 3, oops\n");
    EXPECT_EQ(app::LinkFailureMessage(1, ""), "Error 1, ");
    EXPECT_EQ(app::LinkFailureMessage(-1, "x"), "Error -1, x");
}

TEST(AppAboutLinks, targets_are_our_own_placeholder_addresses) {
    EXPECT_EQ(app::MailLinkTarget(), "mailto:sectrove@example.org?subject=Sectrove");
    EXPECT_EQ(app::WebLinkTarget(), "https://sectrove.example.org/");
    // A new version number has to be entered here as well as in kVersion and the build file, which
    // the next test compares.
    EXPECT_EQ(app::kVersion, "2.1.3");
}

// The version the program shows is the project's, as the build file declares it.
TEST(AppAboutLinks, version_is_the_projects) {
    std::ifstream in(std::filesystem::path(SECTROVE_SOURCE_FOLDER) / "CMakeLists.txt");
    ASSERT_TRUE(in) << "cannot read the build file";
    // Reads the file as one string, so the pattern also matches a project() call spread over
    // several lines. The string must outlive m, whose matches point into it.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::smatch m;
    // Group 1 takes the digits and dots after VERSION. ASSERT stops the test here if nothing
    // matched, as m[1] would then be meaningless.
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(project\(\s*Sectrove\s+VERSION\s+([0-9.]+))")));
    EXPECT_EQ(app::kVersion, m[1].str());
}

}  // namespace

TEST(AppShortcutText, every_menu_title_gets_its_own_access_key) {
    const std::vector<std::string> bar{"Disc", "CF Card", "Directory", "&File", "Options", "ZARA Dovo", "Help"};
    // Keys are handed out from left to right. Disc takes D, so Directory falls back to its next
    // free letter, i; the F of "&File" is marked already and stays.
    EXPECT_EQ(app::TitlesWithAccessKeys(bar),
              (std::vector<std::string>{"&Disc", "&CF Card", "D&irectory", "&File", "&Options", "&ZARA Dovo", "&Help"}));
    // A marked key is kept and reserved; later words come before inner letters.
    EXPECT_EQ(app::TitlesWithAccessKeys({"Fonts", "&File", "Do", "Dump Vault", "Vo", "Fox"}),
              (std::vector<std::string>{"F&onts", "&File", "&Do", "Dump &Vault", "Vo", "Fo&x"}));
    // "Voa" finds V taken by "Vo" and moves on to o.
    EXPECT_EQ(app::TitlesWithAccessKeys({"Vo", "Voa"}), (std::vector<std::string>{"&Vo", "V&oa"}));
    // Keys are compared without regard to case, so "a" has no letter left and stays unmarked. A
    // doubled ampersand is a literal one, not a mark, so "R&&D" still receives a key.
    EXPECT_EQ(app::TitlesWithAccessKeys({"A", "a", "R&&D"}), (std::vector<std::string>{"&A", "a", "&R&&D"}));
}
