// The listings and the disassembly opened from the main menu's view items, in
// real view windows: the producers registered at start-up reach the windows.
#include <QApplication>
#include <QTest>
#include <QPlainTextEdit>

#include "app/main_menu.h"
#include "disasm/disassembler.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "listings/producers.h"
#include "prefs/xml_preferences.h"
#include "support/fake_host.h"
#include "support/image_builder.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "viewer/ui/frm_view.h"
#include "commands/ui/view_wiring.h"
#include "viewer/view_kinds.h"

namespace {

// Only visible windows count, so a view that has been closed but not yet deleted is left out.
std::vector<frmView*> ViewWindows() {
    std::vector<frmView*> views;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<frmView*>(w); v && v->isVisible()) views.push_back(v);
    return views;
}

// The first view with this exact title wins. When there is none, the returned text names the
// title, so a failing comparison shows which window never opened.
QString TextOf(const QString& title) {
    for (frmView* v : ViewWindows())
        if (v->windowTitle() == title) return v->rtbView->toPlainText();
    return "<no window titled " + title + ">";
}

}  // namespace

class ViewCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function, also when a failed check has returned early, so
    // no window or registered producer is left over from such an exit.
    void cleanup() {
        for (frmView* v : ViewWindows()) v->close();
        // Deferred deletions wait for an event loop, and none runs here, so they are delivered by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        viewer::ResetProducers();
    }

    void listingsAndDisassemblyOpenInViewWindows() {
        FakeHost host;
        TempDir dir;
        XMLPreferences::ResetAll();
        // Window placements go to this test's own folder.
        const auto folder = dir.path();
        XMLPreferences::SetPreferencesFolderProvider([folder] { return std::optional<std::filesystem::path>(folder); });
        testsupport::ImageBuilder img(640);
        img.AddDirectory("$", testsupport::DirSpec{.name = "GAMES", .start = 0x20});
        // Six bytes make three 6502 instructions: A9 41, then 20 EE FF with its address low byte
        // first, then 60. The *EXALL row below must show the same length, 00000006, and start,
        // 000030.
        img.AddFile("$.GAMES", {.name = "CODE", .load = 0xFFFF1900, .bytes = {0xA9, 0x41, 0x20, 0xEE, 0xFF, 0x60},
                                .start = 0x30});
        testsupport::WriteImageFile(dir / "disc.adf", img.Bytes(), testsupport::ImageFileKind::Adf);
        // 40 x 1 x 16 gives the 640 that the image builder was created with, so the geometry fits
        // the image.
        Module2::LoadDisc_ADF(dir / "disc.adf", 40, 1, 16);

        // Row 0 of the list: the directory GAMES, as the list shows it; row 1: CODE.
        std::int64_t shownRow = 0;
        app::FileListAccess list;
        list.rowCount = [] { return std::int64_t(2); };
        // The row argument is ignored and shownRow is captured by reference, so assigning shownRow
        // later in the test changes what the next command reads. It has to be changed together
        // with Module1::mSelectedItem.
        list.cellText = [&shownRow](std::int64_t row, int column) -> std::string {
            (void)row;
            const char* games[] = {"GAMES", "DWR", "(00)", "000020", "", "", ""};
            const char* code[] = {"CODE", "WR", "(00)", "FFFF1900", "00000000", "00000006", "000030"};
            return (shownRow == 0 ? games : code)[column];
        };

        listings::RegisterProducers();
        disasm::RegisterProducers();
        app::MainMenu& menu = app::frmMainMenu();
        commands::ui::InstallViewCommands(menu, list);
        for (const char* item : {"FileViewAsCAT", "FileViewAsCATALL", "FileViewAsEX", "FileViewAsEXALL",
                                 "DirectoryViewAsCAT", "DirectoryViewAsCATALL", "DirectoryViewAsEX",
                                 "DirectoryViewAsEXALL", "FileDisassembleFile"})
            QVERIFY2(menu.HasHandler(app::HandlerName(item)), item);

        Module1::mSelectedItem = 0;
        Module1::mSelectedNode = 2;
        shownRow = 0;
        menu.Bar().SetEnabled(*menu.Bar().FindByName("FileViewAsEX"), true);
        menu.Choose("FileViewAsEX");
        menu.Choose("DirectoryViewAsEXALL");
        // section with 2, 2 picks the third line alone, so the rest of the listing is not compared
        // here.
        QCOMPARE(TextOf("*EX").section('\n', 2, 2), QStringLiteral("Dir. GAMES          Lib. \"Unset\""));
        const QString exall = TextOf("*EXALL");
        QVERIFY2(exall.startsWith(QString(40, '*') + "\n$\n" + QString(40, '*') + "\n"), qPrintable(exall));
        QVERIFY(exall.contains("\n$.GAMES\n"));
        QVERIFY(exall.contains("\nCODE       WR (00)  FFFF1900  00000000  00000006  000030\n"));

        shownRow = 1;
        Module1::mSelectedItem = 1;
        menu.Bar().SetEnabled(*menu.Bar().FindByName("FileDisassembleFile"), true);
        menu.Choose("FileDisassembleFile");
        // Addresses start at the low 16 bits of the load address and grow by instruction length:
        // 1900, 1902, 1905. In the last column A9 appears as ")" (29) and EE as "n" (6E), the
        // codes with the top bit cleared, while FF becomes a dot.
        QCOMPARE(TextOf("Disassemble File - CODE"),
                 QStringLiteral("1900  A9 41       LDA  #&41        )A\n"
                                "1902  20 EE FF    JSR  oswrch       n.\n"
                                "1905  60          RTS              `\n\n"));
        // The views close while the preferences provider still points at the temporary folder;
        // ResetAll comes last.
        for (frmView* v : ViewWindows()) v->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::ResetMainMenu();
        XMLPreferences::ResetAll();
    }
};

SECTROVE_QTEST_MAIN(ViewCommandsTest)
#include "view_commands_test.moc"
