// The main menu's "View As Wordwise" opens a view window with the formatted
// document, underlined where the document says, and leaves later views plain.
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include "app/main_menu.h"
#include "commands/view_commands.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "disc/module1.h"
#include "prefs/xml_preferences.h"
#include "support/image_builder.h"
#include "support/ui/qtest_main.h"
#include "view_fixture.h"
#include "viewer/builtin_views.h"
#include "commands/ui/view_wiring.h"
#include "viewer/wordwise_preview.h"

namespace {

// Finds the window a menu command has just opened: the first visible view that isn't in before, or
// null if there is none. Take before with Views() directly ahead of the command; with an older
// list, a view opened in between could be returned instead.
frmView* NewestView(const std::vector<frmView*>& before) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<frmView*>(w); view && view->isVisible() &&
                                                    std::find(before.begin(), before.end(), view) == before.end())
            return view;
    return nullptr;
}

// Hidden views are listed too, so an old window that becomes visible again isn't taken for a new
// one by NewestView.
std::vector<frmView*> Views() {
    std::vector<frmView*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<frmView*>(w)) v.push_back(view);
    return v;
}

// position counts characters from 0. For "abcdef", position 2 puts the cursor at 3, between c and
// d, and so reads the format of c.
QTextCharFormat FormatAt(frmView* w, int position) {
    QTextCursor c(w->rtbView->document());
    c.setPosition(position + 1);  // the format of the character before the cursor
    return c.charFormat();
}

}  // namespace

class WordWiseViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        f = std::make_unique<ViewFixture>();
        app::ResetMainMenu();
        commands::ResetWindowOpeners();
    }
    // The views are closed and deleted first, then the menu is reset, and the fixture goes last.
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets()) w->close();
        ViewFixture::DeleteClosed();
        app::ResetMainMenu();
        f.reset();
    }

    // Opens three views in turn from one menu: LETTER as Wordwise, LETTER as hex and PROG as
    // Wordwise. Earlier windows stay open, because the later ones are compared with them in width.
    void viewAsWordwiseShowsTheFormattedDocument() {
        // "{LL20}ab{US}cd{UE}ef" and a CR, byte 2 and byte 7 around the commands.
        const std::vector<std::uint8_t> letter = {2,   'L', 'L', '2', '0', 7,   'a', 'b', 2,   'U', 'S', 7, 'c',
                                                  'd', 2,   'U', 'E', 7,   'e', 'f', 13};
        testsupport::ImageBuilder img(640);
        img.AddFile("$", {.name = "LETTER", .load = 0xFFFFFFFF, .exec = 0xFFFFFFFF, .bytes = letter});
        // PROG has the same bytes as LETTER and differs in name and in load and exec addresses, so
        // its refusal further down can't come from the contents.
        img.AddFile("$", {.name = "PROG", .load = 0x1900, .exec = 0x8023, .bytes = letter});
        const auto path = f->dir / "disc.adf";
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Adf);
        // 40 x 1 x 16 is 640, the number the image was built with.
        Module2::LoadDisc_ADF(path, 40, 1, 16);

        struct Row {
            std::string name, load, exec;
        };
        // Row order matters: mSelectedItem 0 picks LETTER and 1 picks PROG. The addresses repeat,
        // as eight hex digits, the values given to the image builder.
        const std::vector<Row> rows = {{"LETTER", "FFFFFFFF", "FFFFFFFF"}, {"PROG", "00001900", "00008023"}};
        app::FileListAccess list;
        // Both callbacks hold rows by reference, so they may be called only while this test
        // function is running.
        list.rowCount = [&rows] { return static_cast<std::int64_t>(rows.size()); };
        // The return type is spelled out because the cases return different types, and because
        // sector is a local buffer whose text has to be copied into a string before the lambda
        // ends.
        list.cellText = [&rows](std::int64_t row, int column) -> std::string {
            const Row& r = rows[static_cast<std::size_t>(row)];
            // Six hex digits and the closing zero take 7 of the 8 bytes. The start sector is
            // looked up on the loaded disc rather than written here as a constant, so it follows
            // wherever the builder placed the file.
            char sector[8];
            std::snprintf(sector, sizeof sector, "%06llX",
                          static_cast<unsigned long long>(Module2::GetSector(2, r.name)));
            switch (column) {
            case 0: return r.name;
            case 1: return "WR";
            case 2: return "(00)";
            case 3: return r.load;
            case 4: return r.exec;
            // Hex 15 is 21, the number of bytes in letter, which both files share.
            case 5: return "00000015";
            default: return sector;
            }
        };

        viewer::RegisterBuiltInProducers();
        viewer::RegisterWordWise();
        app::MainMenu& menu = app::frmMainMenu();
        commands::ui::InstallViewCommands(menu, list);
        // Checked before Choose, so that a handler that wasn't installed is reported here and not
        // as a window that failed to open.
        QVERIFY(menu.HasHandler("FileViewAsWordwise_Action"));

        Module1::mSelectedItem = 0;
        // FindByName's result is dereferenced unchecked, so the item names must match the menu's
        // exactly.
        menu.Bar().SetEnabled(*menu.Bar().FindByName("FileViewAsWordwise"), true);
        menu.Bar().SetEnabled(*menu.Bar().FindByName("FileViewAsHex"), true);
        auto before = Views();
        menu.Choose("FileViewAsWordwise");
        frmView* preview = NewestView(before);
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QString("View File - LETTER"));
        // The command bytes leave no trace in the text, and the CR has become a line end.
        QCOMPARE(preview->rtbView->toPlainText(), QString("abcdef\n"));
        // Positions 1 to 4 are b, c, d and e: the underline has to start exactly at c and stop
        // after d, so both edges are tested from either side.
        QVERIFY(!FormatAt(preview, 1).fontUnderline());
        QVERIFY(FormatAt(preview, 2).fontUnderline());
        QVERIFY(FormatAt(preview, 3).fontUnderline());
        QVERIFY(!FormatAt(preview, 4).fontUnderline());

        // A view opened afterwards is plain.
        before = Views();
        // before was taken again just above. With the first list the preview, still open and
        // visible, would also count as new.
        menu.Choose("FileViewAsHex");
        frmView* hex = NewestView(before);
        QVERIFY(hex);
        QVERIFY(!FormatAt(hex, 0).fontUnderline());
        QCOMPARE(preview->width(), hex->width() + 50);  // the preview's page is wider

        // Any other file is refused inside the window.
        Module1::mSelectedItem = 1;
        before = Views();
        menu.Choose("FileViewAsWordwise");
        frmView* refused = NewestView(before);
        QVERIFY(refused);
        QCOMPARE(refused->windowTitle(), QString("View File - PROG"));
        // The refusal is the text of an ordinary view window, not a message box, so a window is
        // expected here as well.
        QCOMPARE(refused->rtbView->toPlainText(), QString("This does not appear to be a WordWise Document"));
        QCOMPARE(refused->width(), hex->width());  // a refused document keeps the usual width
    }

    // A view stored as wide as the screen: the preview's wider page still
    // leaves the whole window on the screen, and what is stored on closing is
    // the width the user chose, not the one the screen forced.
    void aWiderPreviewStaysOnTheScreen() {
        const std::vector<std::uint8_t> letter = {'a', 'b', 13};
        testsupport::ImageBuilder img(640);
        img.AddFile("$", {.name = "LETTER", .load = 0xFFFFFFFF, .exec = 0xFFFFFFFF, .bytes = letter});
        const auto path = f->dir / "disc.adf";
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::Adf);
        Module2::LoadDisc_ADF(path, 40, 1, 16);
        app::FileListAccess list;
        list.rowCount = [] { return std::int64_t{1}; };
        // There is a single row, so the row number is ignored. Column 5 is the length, 3 bytes for
        // "ab" and its CR.
        list.cellText = [](std::int64_t, int column) -> std::string {
            switch (column) {
            case 0: return "LETTER";
            case 1: return "WR";
            case 2: return "(00)";
            case 3: return "FFFFFFFF";
            case 4: return "FFFFFFFF";
            case 5: return "00000003";
            default: {
                char sector[8];
                std::snprintf(sector, sizeof sector, "%06llX",
                              static_cast<unsigned long long>(Module2::GetSector(2, "LETTER")));
                return sector;
            }
            }
        };
        // availableGeometry leaves out space taken by panels and docks, so the window has to keep
        // clear of those too.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // The stored position and size have to be in place before the view is opened. With the
        // left edge and width filling the area, any widening would run off the screen. Half the
        // height leaves room below, so the height doesn't get in the way.
        XMLPreferences::SetPrefInteger("ViewLeft", area.left());
        XMLPreferences::SetPrefInteger("ViewTop", area.top());
        XMLPreferences::SetPrefInteger("ViewWidth", area.width());
        XMLPreferences::SetPrefInteger("ViewHeight", area.height() / 2);

        viewer::RegisterBuiltInProducers();
        viewer::RegisterWordWise();
        app::MainMenu& menu = app::frmMainMenu();
        commands::ui::InstallViewCommands(menu, list);
        Module1::mSelectedItem = 0;
        menu.Bar().SetEnabled(*menu.Bar().FindByName("FileViewAsWordwise"), true);
        const auto before = Views();
        menu.Choose("FileViewAsWordwise");
        frmView* preview = NewestView(before);
        QVERIFY(preview);
        // The window system adds the frame when the window is shown, and may move or resize it
        // then. The geometry is therefore read after the window is exposed and pending events have
        // been handled.
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QApplication::processEvents();
        // frameGeometry includes the title bar and borders, which width() and height() leave out.
        QVERIFY2(area.contains(preview->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3 x %4 on %5 x %6")
                                .arg(preview->frameGeometry().x())
                                .arg(preview->frameGeometry().y())
                                .arg(preview->frameGeometry().width())
                                .arg(preview->frameGeometry().height())
                                .arg(area.width())
                                .arg(area.height())));
        preview->close();
        // The stored width must be the full area width again, neither the preview's wider page nor
        // the width cut down to fit. The default of -1 would show that no value was stored.
        QCOMPARE(XMLPreferences::GetPrefInteger("ViewWidth", -1), area.width());
    }

private:
    // Made anew in init for each test and released in cleanup, so no test sees another's fixture.
    std::unique_ptr<ViewFixture> f;
};

SECTROVE_QTEST_MAIN(WordWiseViewTest)
#include "wordwise_view_test.moc"
