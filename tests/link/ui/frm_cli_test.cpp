// The * command console window: the exchange through its command line, its
// geometry, the stop by Escape or close, and the menu bar's find, save, page
// set-up and print (checked in the PDF with poppler's pdftotext).
#include <QAction>
#include "support/cannot_run.h"
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QtTest>
#include <QWindow>
#include <memory>

#include "app/main_menu.h"
#include "link/link_rig.h"
#include "link/ui/console_menu.h"
#include "link/ui/frm_cli.h"
#include "support/ui/qtest_main.h"
#include "viewer/ui/frm_find.h"
#include "viewer/ui/view_fixture.h"

namespace {
const std::string kReady = "-----BBC-----PC-----";

// Gives an empty string when the program cannot start, runs for more than 20 seconds or exits with
// an error, so a caller looking for text in the result fails rather than hangs.
QString Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Per test: the link over the simulated BBC, preferences in a private folder,
// scripted file and printer dialogs.
struct CliRig {
    CliRig() {
        XMLPreferences::ResetAll();
        const auto folder = dir.path();
        // The provider has to be in place before InitPrefFile below, or the preferences would be
        // looked for outside the private folder. It holds its own copy of the path.
        XMLPreferences::SetPreferencesFolderProvider([folder] { return std::optional<std::filesystem::path>(folder); });
        XMLPreferences::InitPrefFile(XMLPreferences::kPrefFileName);
        viewer::ui::SetViewDialogs(&dialogs);
    }
    // The find runner, the dialogs and the folder provider are set for the whole program, not per
    // window. They are taken back here, while the members they refer to still exist.
    ~CliRig() {
        frmFind::SetRunner(nullptr);
        viewer::ui::SetViewDialogs(nullptr);
        XMLPreferences::ResetAll();
        XMLPreferences::SetPreferencesFolderProvider(nullptr);
    }
    LinkRig link;
    TempDir dir;
    FakeViewDialogs dialogs;
};

// Answers the find dialog in place of a user. The runner is called later, when the console opens
// the dialog, so it keeps copies of both arguments.
void FindWith(const QString& text, bool ok) {
    frmFind::SetRunner([text, ok](frmFind& d) {
        d.txtFind->setText(text);
        if (ok) d.cmdOK_Action();
        else d.cmdCancel_Action();
    });
}
}  // namespace

class FrmCliTest : public QObject {
    Q_OBJECT
private slots:
    void init() { r = std::make_unique<CliRig>(); }
    // The old rig must be gone before init makes the next one. Assigning over it would build the
    // new rig first, and the old one's destructor would then clear the dialogs and preferences the
    // new one had just set.
    void cleanup() {
        r.reset();
    }

    void returnSendsTheLineAndShowsTheOutput() {
        r->link.Connected();
        frmCLI console;
        console.show();
        QCOMPARE(console.windowTitle(), QStringLiteral("* Commands"));
        QTest::keyClicks(console.txtCmd, "CAT");
        QVERIFY(r->link.port.Written().empty());  // other keys send nothing
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        // The first star is the link's own command letter, the second begins the line the BBC
        // obeys.
        QCOMPARE(QString::fromStdString(r->link.port.Written()), QStringLiteral("**CAT\r"));
        QCOMPARE(console.rtbCLI->toPlainText(), QStringLiteral("Output of *CAT\n"));
        // The BBC ends the line with LF CR, and an LF is added after the CR. The transcript keeps
        // all three bytes, while the window above shows them as one break.
        QCOMPARE(QString::fromStdString(console.Transcript()), QStringLiteral("Output of *CAT\n\r\n"));
        QVERIFY(console.txtCmd->text().isEmpty());
    }

    void transcriptShowsEachBbcLineEndAsOneBreakAndBytesAsLatinOne() {
        frmCLI console;
        // LF CR LF counts as one line end, so "B" and "C" stand on neighbouring lines, while CR LF
        // twice and LF twice each leave an empty line. Byte 0xA3 shows as a pound sign, and "<b>"
        // stays text rather than turning into markup.
        console.AppendOutput("A\r\nB\n\r\nC\r\n\r\nD\n\n\xA3<b>");
        QCOMPARE(console.rtbCLI->toPlainText(), QString::fromUtf8("A\nB\nC\n\nD\n\n\xC2\xA3<b>"));
        // A pair split between two pieces is still one break.
        console.AppendOutput("\n");
        console.AppendOutput("\r\n");
        console.AppendOutput("E");
        QCOMPARE(console.rtbCLI->toPlainText(), QString::fromUtf8("A\nB\nC\n\nD\n\n\xC2\xA3<b>\nE"));
    }

    void catOutputShowsAsTheBbcScreenAndIsSavedAsSent() {
        // *CAT as ADFS prints it: OSNEWL line ends (LF CR), then a VDU 11;
        // a COLOUR 1 (VDU 17,1) and a TAB(13,5) (VDU 31,13,5) on the way.
        const std::string cat = std::string("\x11\x01$          (07)\n\r") + "Drive:0   Option 00 (Off )\n\r" +
                                "Dir. $    Lib. $\n\r\n\r" + "\x1f\x0d\x05!BOOT  WR (01)\n\r\x0b";
        r->link.Connected();
        r->link.bbc.starOutput["*CAT"] = cat;  // the console sends "*", then "*CAT"
        frmCLI console;
        console.show();
        console.txtCmd->setText("CAT");
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        // The codes go together with their parameters. The 0x0D inside the TAB is a column number,
        // so it must not show as a further break before "!BOOT".
        QCOMPARE(console.rtbCLI->toPlainText(),
                 QStringLiteral("$          (07)\nDrive:0   Option 00 (Off )\nDir. $    Lib. $\n\n!BOOT  WR (01)\n"));
        for (QChar c : console.rtbCLI->toPlainText()) QVERIFY2(c == QLatin1Char('\n') || c.isPrint(), "a control code shown");
        // The saved transcript keeps every byte, an LF after each CR.
        std::string kept;
        // The rule goes by the byte alone, so the CR that is a parameter of the TAB gets its LF as
        // well.
        for (char c : cat) {
            kept.push_back(c);
            if (c == '\r') kept.push_back('\n');
        }
        QCOMPARE(console.Transcript(), kept);
        r->dialogs.saveFile = r->dir / "cat.txt";
        console.FileSaveFile_Action();
        QCOMPARE(ViewFixture::ReadFile(r->dir / "cat.txt"), kept + "\n");
    }

    void anErrorShowsTheBbcTextAndKeepsTheLine() {
        r->link.Connected();
        frmCLI console;
        console.show();
        console.txtCmd->setText("ERRX");
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        QCOMPARE(r->link.host.messages, (std::vector<std::string>{"Bad command"}));
        QCOMPARE(r->link.host.messageTitles, (std::vector<std::string>{"* Command Error"}));
        // The line stays so that it can be corrected and sent again. After a success it is
        // emptied, as returnSendsTheLineAndShowsTheOutput checks.
        QCOMPARE(console.txtCmd->text(), QStringLiteral("ERRX"));
        QVERIFY(console.rtbCLI->toPlainText().isEmpty());
    }

    void charactersBeyondLatinOneGoOutAsQuestionMarks() {
        r->link.Connected();
        frmCLI console;
        // The two characters after the space are U+00E9, which fits in one byte and goes out as
        // 0xE9, and U+20AC, which does not fit and becomes a question mark.
        console.txtCmd->setText(QString::fromUtf8("DIR \xC3\xA9\xE2\x82\xAC"));
        QVERIFY(console.txtCmd_KeyDown("\r"));
        QCOMPARE(r->link.port.Written(), std::string("**DIR \xE9?\r"));
        // The result tells whether the key was dealt with. A false leaves an ordinary key to the
        // text field.
        QVERIFY(!console.txtCmd_KeyDown("a"));
    }

    void escapeStopsAnEndlessCollection() {
        r->link.Connected();
        r->link.bbc.faults.silent = true;
        r->link.bbc.faults.flood = true;
        frmCLI console;
        console.show();
        bool pressed = false;
        // The click on Return below does not come back until the command is over, so Escape has to
        // be pressed from within the events the link runs while it waits. More than 2000 bytes in
        // the transcript show that the collection is under way, and the flag keeps it to one
        // press.
        r->link.pump.onEvents = [&] {
            if (!pressed && console.Transcript().size() > 2000) {
                pressed = true;
                QTest::keyClick(console.txtCmd, Qt::Key_Escape);
            }
        };
        console.txtCmd->setText("DUMP");
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        QVERIFY(pressed);
        QVERIFY(!console.Session().Running());
        QVERIFY(console.isVisible());  // Escape stops the command, not the console
        QVERIFY(!Module1::gSerialPortOpen);  // the babbling line was given up
    }

    void escapeEndsACommandOnAnEmptyDriveOnTheBbcAndTheNextCommandIsAnswered() {
        r->link.Connected();
        r->link.bbc.emptyDrives = "1";
        frmCLI console;
        console.show();
        // Time here is the rig's own clock, so the two seconds before Escape are not spent waiting
        // for real.
        const std::int64_t start = r->link.clock.now;
        bool pressed = false;
        r->link.pump.onEvents = [&] {
            if (!pressed && r->link.clock.now - start >= 2000) {
                pressed = true;
                QTest::keyClick(console.txtCmd, Qt::Key_Escape);
            }
        };
        QTest::keyClicks(console.txtCmd, "CAT :1");
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        QVERIFY(pressed);
        // Unlike the endless flood above, the BBC answers this Escape. The exchange ends in step,
        // and HELP below is answered with no second call of Connected.
        QCOMPARE(r->link.bbc.commands, (std::vector<std::string>{"**CAT :1", "ESCAPE", "ERROR-ECHO"}));
        QCOMPARE(console.rtbCLI->toPlainText(), QStringLiteral("Escape\n"));
        // An Escape the user asked for is output, not an error, so no message box appears.
        QVERIFY(r->link.host.messages.empty());
        QVERIFY(console.isVisible());
        r->link.pump.onEvents = nullptr;
        QTest::keyClicks(console.txtCmd, "HELP");
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        QCOMPARE(console.rtbCLI->toPlainText(), QStringLiteral("Escape\nOutput of *HELP\n"));
        QVERIFY(r->link.host.messages.empty());
    }

    void closingStopsACollectionAndStoresTheGeometry() {
        r->link.Connected();
        r->link.bbc.faults.silent = true;
        r->link.bbc.faults.flood = true;
        frmCLI console;
        console.show();
        // Placed by the user: the window system's move and resize.
        console.windowHandle()->setGeometry(40, 50, 500, 300);
        // The window system reports the new place some time after the call, so the check is
        // repeated until it holds.
        QTRY_COMPARE(console.geometry(), QRect(40, 50, 500, 300));
        bool closed = false;
        r->link.pump.onEvents = [&] {
            if (!closed && console.Transcript().size() > 2000) {
                closed = true;
                // Closes the window in the middle of its own collection. The console is a local
                // object, so it still exists when the command unwinds.
                console.close();
            }
        };
        // Nothing has been typed, yet Return starts a collection even so: the flag checked next
        // could not be set otherwise.
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        QVERIFY(closed);
        QVERIFY(!console.isVisible());
        QVERIFY(!console.Session().Running());
        // The default of -1 cannot be mistaken for a stored size, so these checks fail if nothing
        // was saved.
        QCOMPARE(XMLPreferences::GetPrefInteger("CLIWidth", -1), 500);
        QCOMPARE(XMLPreferences::GetPrefInteger("CLIHeight", -1), 300);
    }

    void returnDuringACommandSendsNothingMore() {
        r->link.Connected();
        r->link.bbc.faults.replyDelayMs = 500;
        frmCLI console;
        console.show();
        bool again = false;
        // The reply is held back for 500 ms, so a Return pressed just after 100 on the clock falls
        // while the first command is still waiting.
        r->link.pump.onEvents = [&] {
            if (!again && r->link.clock.now > 100) {
                again = true;
                console.txtCmd->setText("SECOND");
                QTest::keyClick(console.txtCmd, Qt::Key_Return);
            }
        };
        console.txtCmd->setText("FIRST");
        QTest::keyClick(console.txtCmd, Qt::Key_Return);
        QVERIFY(again);
        // The second line is neither sent at once nor kept for later: the first command has ended
        // by now, and only its bytes went out.
        QCOMPARE(r->link.port.Written(), std::string("**FIRST\r"));
    }

    void opensCentredAt611By359AndReopensWhereItClosed() {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        {
            frmCLI console;
            // Each rig has an empty preferences folder, so no stored place gets in the way of the
            // centring. The halves round down: on a screen of 1024 by 768 the window starts at
            // 206, 204.
            QCOMPARE(console.geometry(), QRect((screen.width() - 611) / 2, (screen.height() - 359) / 2, 611, 359));
            console.show();
            // One turn of the event loop, so that the layout has placed the two fields before they
            // are measured.
            QTest::qWait(0);
            // The command line, 30 high, along the bottom; the transcript above it.
            const QRect cmd = console.txtCmd->geometry();
            QCOMPARE(cmd.height(), 30);
            // QRect counts the last row inside as its bottom, which is why 1 is taken off here and
            // added again for the transcript below.
            QCOMPARE(cmd.bottom(), console.height() - 1);
            QCOMPARE(cmd.width(), console.width());
            QCOMPARE(console.rtbCLI->geometry().bottom() + 1, cmd.top());
            QCOMPARE(console.rtbCLI->width(), console.width());
            console.windowHandle()->setGeometry(33, 44, 400, 250);
            QTRY_COMPARE(console.geometry(), QRect(33, 44, 400, 250));
            console.close();
        }
        QCOMPARE(XMLPreferences::GetPrefInteger("CLILeft", -1), 33);
        QCOMPARE(XMLPreferences::GetPrefInteger("CLITop", -1), 44);
        // Only the place and size pass from one window to the next. The transcript, the find
        // position and the page set-up start anew.
        frmCLI again;
        QCOMPARE(again.geometry(), QRect(33, 44, 400, 250));
        QVERIFY(again.Transcript().empty());
        QCOMPARE(again.fp, 0);
        QVERIFY(again.PageSetup.isEmpty());
    }

    void menuBarItemsTextsAndShortcuts() {
        frmCLI console;
        struct Item {
            const char* name;
            const char* text;
            const char* keys;
        };
        // The names are the actions' object names, by which they are looked up below. An ampersand
        // in a text marks the letter that picks the item from the keyboard.
        const Item items[] = {
            {"FileSaveFile", "Save File...", "Ctrl+Shift+S"}, {"FilePageSetup", "Page Setup...", "Ctrl+Shift+P"},
            {"FilePrint", "Print", "Ctrl+P"},                 {"FileQuit", "Quit", "Ctrl+Q"},
            {"EditFind", "Find...", "Ctrl+F"},                {"EditFindNext", "Find Next", "Ctrl+G"},
            {"EditCut", "Cu&t", "Ctrl+X"},                    {"EditCopy", "&Copy", "Ctrl+C"},
            {"EditPaste", "&Paste", "Ctrl+V"},                {"EditClear", "Clear", ""},
            {"EditSelectAll", "Select &All", "Ctrl+A"},
        };
        for (const Item& i : items) {
            auto* action = console.frmCLIMenu->findChild<QAction*>(i.name);
            QVERIFY2(action, i.name);
            QCOMPARE(action->text(), QString(i.text));
            // An empty text gives an empty key sequence, so "Clear" is checked to have no shortcut
            // at all.
            QCOMPARE(action->shortcut(), QKeySequence(QString(i.keys)));
        }
        const QList<QAction*> menus = console.frmCLIMenu->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("&File"));
        QCOMPARE(menus[1]->text(), QStringLiteral("&Edit"));
    }

    void findAndFindNextStepThroughOverlappingMatches() {
        frmCLI console;
        // The search ignores case, and fp counts from 1. "aa" is found at 2 and then at 3, because
        // Find Next starts one character after the last match rather than behind it.
        console.AppendOutput("xAAa");
        FindWith("aa", true);
        console.EditFind_Action();
        QCOMPARE(console.fp, 2);
        QCOMPARE(console.rtbCLI->textCursor().selectionStart(), 1);
        QCOMPARE(console.rtbCLI->textCursor().selectedText(), QStringLiteral("AA"));
        console.EditFindNext_Action();
        QCOMPARE(console.fp, 3);
        QCOMPARE(console.rtbCLI->textCursor().selectedText(), QStringLiteral("Aa"));
        console.EditFindNext_Action();
        QCOMPARE(console.fp, -1);
        // After the last match fp stays at -1. Find Next does not wrap to the start, and it gives
        // no message.
        console.EditFindNext_Action();
        QCOMPARE(console.fp, -1);
        QVERIFY(r->link.host.messages.empty());
    }

    void findWithoutAMatchSaysSoAndFindNextSearchesAgainFromTheStart() {
        frmCLI console;
        FindWith("zz", true);
        console.EditFind_Action();
        QCOMPARE(r->link.host.messages, (std::vector<std::string>{"Text Not Found"}));
        // A failed Find leaves 0, not the -1 of a search that has run out, and from 0 Find Next
        // starts at the first character. In "..zz" the match is then at position 3.
        QCOMPARE(console.fp, 0);
        console.AppendOutput("..zz");  // output arriving later is found by Find Next
        console.EditFindNext_Action();
        QCOMPARE(console.fp, 3);
    }

    void cancelledFindStopsFindNext() {
        frmCLI console;
        console.AppendOutput("abc");
        // Puts a text that does occur in the shared search string, so that Find Next has something
        // it could find if the cancel had not stopped it.
        Module1::gStr = "b";
        FindWith("b", false);
        console.EditFind_Action();
        QCOMPARE(console.fp, -1);
        console.EditFindNext_Action();
        QCOMPARE(console.fp, -1);
        // A new window's Find Next searches from the start for the shared text.
        frmCLI fresh;
        // The -1 belongs to the cancelled window alone. This one starts at 0 and finds "b" at
        // position 2.
        fresh.AppendOutput("abc");
        fresh.EditFindNext_Action();
        QCOMPARE(fresh.fp, 2);
    }

    void aMatchOutOfViewScrollsHalfAWindowAboveIt() {
        frmCLI console;
        console.show();
        std::string text;
        for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\r";
        console.AppendOutput(text);
        // Back to the top, wherever the added output left the view, so that the match lies out of
        // sight.
        console.rtbCLI->verticalScrollBar()->setValue(0);
        const auto visible = static_cast<int>(console.rtbCLI->viewport()->height() / console.mTextHeight);
        FindWith("line 200", true);
        console.EditFind_Action();
        // This scroll bar counts lines, not pixels. With 20 lines in view the top line becomes 200
        // - 10 = 190.
        QCOMPARE(console.rtbCLI->verticalScrollBar()->value(), std::max(0, 200 - visible / 2));
        // A match already in view does not move it.
        const int top = console.rtbCLI->verticalScrollBar()->value();
        FindWith("line 201", true);
        console.EditFind_Action();
        QCOMPARE(console.rtbCLI->verticalScrollBar()->value(), top);
    }

    void saveWritesTheBbcBytesThenOneLineEnd() {
        frmCLI console;
        r->dialogs.saveFile = r->dir / "out.txt";
        console.FileSaveFile_Action();
        // Even an empty transcript gives a file, holding just the closing line end.
        QCOMPARE(ViewFixture::ReadFile(r->dir / "out.txt"), std::string("\n"));
        QCOMPARE(r->dialogs.proposedNames, (std::vector<std::string>{""}));
        // The literal is split after \xA3, or the 5 would be read as one more digit of the hex
        // number.
        console.AppendOutput("\xA3" "5\r\nok\n\r\n");
        console.FileSaveFile_Action();
        QCOMPARE(ViewFixture::ReadFile(r->dir / "out.txt"), std::string("\xA3" "5\r\nok\n\r\n\n"));
        r->dialogs.saveFile.reset();  // cancelled: nothing written
        // The file of the earlier save is taken away first, so one found afterwards could only
        // come from the cancelled save.
        std::filesystem::remove(r->dir / "out.txt");
        console.FileSaveFile_Action();
        QVERIFY(!std::filesystem::exists(r->dir / "out.txt"));
    }

    void aSaveThatFailsIsReported() {
        frmCLI console;
        r->dialogs.saveFile = r->dir / "no-such-folder" / "out.txt";
        console.FileSaveFile_Action();
        QCOMPARE(r->link.host.messages.size(), std::size_t{1});
        // Looks for the text at position 0 only, so it checks how the message begins and leaves
        // the rest of it open.
        QVERIFY(r->link.host.messages[0].rfind("Cannot Write File : ", 0) == 0);
    }

    void printPutsTheTranscriptOnPaper() {
        if (QStandardPaths::findExecutable("pdftotext").isEmpty()) SECTROVE_QT_CANNOT_RUN("pdftotext (poppler-utils) is not installed");
        frmCLI console;
        console.AppendOutput("FIRST LINE\r\nSECOND LINE\n\r\n");
        r->dialogs.pdfFile = r->dir / "cli.pdf";
        console.FilePrint_Action();
        // The final "-" makes pdftotext write to its standard output, which Run collects.
        const QString text = Run("pdftotext", {"-layout", QString::fromStdString((r->dir / "cli.pdf").string()), "-"});
        QVERIFY2(text.contains("FIRST LINE") && text.contains("SECOND LINE"), qPrintable(text));
        // Cancelled printer dialog: nothing printed.
        r->dialogs.pdfFile.reset();
        std::filesystem::remove(r->dir / "cli.pdf");
        console.FilePrint_Action();
        QVERIFY(!std::filesystem::exists(r->dir / "cli.pdf"));
    }

    void pageSetupIsKeptForThisWindowOnly() {
        frmCLI console;
        console.FilePageSetup_Action();  // cancelled
        QVERIFY(console.PageSetup.isEmpty());
        r->dialogs.confirmPageSetup = true;
        // Stands for the user's choice in the dialog. The console has to carry the changed printer
        // settings over into PageSetup, where they can be found as text.
        r->dialogs.pageSetup = [](QPrinter& p) { p.setPageOrientation(QPageLayout::Landscape); };
        console.FilePageSetup_Action();
        QVERIFY(console.PageSetup.contains("landscape"));
        // Made after the change, so it would show the landscape setting if that were shared
        // between windows.
        frmCLI other;
        QVERIFY(other.PageSetup.isEmpty());
    }

    void theMenuItemOpensTheConsoleAndQuitClosesTheMainWindow() {
        r->link.Connected();
        QWidget mainWindow;
        mainWindow.show();
        app::MainMenu menu;
        int runs = 0;
        // The list needs a port in it for the console to open at all, as
        // noSerialPortOpensNoConsole shows. The last argument runs the window in place of a dialog
        // waiting for the user.
        serial::ui::ConsoleMenu consoles(
            &mainWindow, menu, [] { return std::vector<serial::PortInfo>{{"pty", "/dev/pts/99"}}; },
            [&](QDialog& window) {
                // Counted before the check below, which on failure leaves only this function and
                // not the whole test.
                ++runs;
                auto* console = qobject_cast<frmCLI*>(&window);
                QVERIFY(console);
                console->findChild<QAction*>("FileQuit")->trigger();
            });
        (void)menu.Choose("ZARADovoCli");
        QCOMPARE(runs, 1);
        QVERIFY(!mainWindow.isVisible());
    }

    void noSerialPortOpensNoConsole() {
        app::MainMenu menu;
        int runs = 0;
        serial::ui::ConsoleMenu consoles(nullptr, menu, [] { return std::vector<serial::PortInfo>{}; },
                                         [&](QDialog&) { ++runs; });
        (void)menu.Choose("ZARADovoCli");
        (void)menu.Choose("ZARADovoSendBasicProgram");
        (void)menu.Choose("ZARADovoSendFormatProgram");
        QCOMPARE(runs, 0);
        // Each of the three menu choices gives its own message, and none of them reaches the
        // function that would run a window.
        QCOMPARE(r->link.host.messages, std::vector<std::string>(3, "No Serial Ports Found On System"));
    }

private:
    std::unique_ptr<CliRig> r;
};

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included after it.
SECTROVE_QTEST_MAIN(FrmCliTest)
#include "frm_cli_test.moc"
