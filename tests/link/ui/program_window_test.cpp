// The windows that type the BBC-side programs, driven offscreen over the
// simulated BBC in virtual time.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <fstream>
#include <memory>

#include "disc/module1.h"
#include "link/link_rig.h"
#include "link/ui/program_window.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"

namespace {
// Runs the windows that send the BASIC and format programs against a simulated BBC, with small
// program files laid out in a temporary folder. ProgramRig prepares the folder, the executable
// path and a closed port, and ProgramWindowTest makes a new rig for each test. A click on Go
// carries out the whole transfer before it returns, so the checks can follow it directly. Tests
// that step in during a run do so from the pump's onEvents hook, and then read the bytes written,
// the port's operations and the Module1 flags.
struct ProgramRig {
    ProgramRig() {
        std::filesystem::create_directories(dir.path() / "bin");
        std::filesystem::create_directories(dir.path() / "Resources");
        // No file is made at this path. It matters only for where it lies, with Resources next to
        // its bin folder.
        Module1::SetExecutablePath(dir.path() / "bin" / "sectrove");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before a window reads it.
        std::ofstream(dir.path() / "Resources" / "zaradovo.bas", std::ios::binary) << "10 PRINT \"HI\"\n20 END\n";
        // With 200 bytes, half the progress bar stands for 100 bytes, which the Escape test relies
        // on.
        std::ofstream(dir.path() / "Resources" / "Aform", std::ios::binary) << std::string(200, '\x55');
        link.port.open = false;
        link.bbc.speed = 1200;
    }
    // The path is global and would otherwise point into a deleted folder once the rig is gone.
    ~ProgramRig() { Module1::SetExecutablePath({}); }
    TempDir dir;
    LinkRig link;
};
}  // namespace

class ProgramWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() { r = std::make_unique<ProgramRig>(); }
    void cleanup() { r.reset(); }

    void bothWindowsShowTheUsersStepsAndTheirButtons() {
        frmFirst first;
        frmFormat format;
        QCOMPARE(first.windowTitle(), QStringLiteral("Send Basic Program"));
        QCOMPARE(format.windowTitle(), QStringLiteral("Send Format Program"));
        for (ProgramWindow* w : {static_cast<ProgramWindow*>(&first), static_cast<ProgramWindow*>(&format)}) {
            QCOMPARE(w->size(), QSize(335, 329));
            // Equal minimum and maximum sizes mean the user cannot resize the window.
            QCOMPARE(w->minimumSize(), w->maximumSize());
            const QStringList texts = {w->StaticText1->text(), w->StaticText2->text(), w->StaticText3->text(),
                                       w->StaticText4->text(), w->StaticText5->text(), w->StaticText6->text(),
                                       w->StaticText7->text()};
            QCOMPARE(texts, (QStringList{"1. Make sure the serial cable is well connected", "2. Type at the BBC :",
                                         "<BREAK>", "*BASIC", "*FX 7, 4", "*FX 8, 4", "*FX 2, 1"}));
            // Left to detect the format itself, a label could take <BREAK> for a markup tag and
            // not show it.
            QCOMPARE(w->StaticText3->textFormat(), Qt::PlainText);
            QCOMPARE(w->cmdOK->text(), QStringLiteral("Go"));
            QVERIFY(w->cmdOK->isDefault());
            QCOMPARE(w->cmdCancel->text(), QStringLiteral("Cancel"));
            QCOMPARE(w->pb->value(), 0);
            QCOMPARE(w->pb->maximum(), 100);
        }
    }

    void goTypesTheProgramAndClosesTheWindowAtTheEnd() {
        frmFirst window;
        window.show();
        QTest::mouseClick(window.cmdOK, Qt::LeftButton);
        const std::string written = r->link.port.Written();
        // Each LF of the file goes out as a single CR. The second CR after END is an empty line
        // before the remarks.
        QVERIFY(written.rfind("10 PRINT \"HI\"\r20 END\r\rREM ****", 0) == 0);
        QVERIFY(written.find("REM File Transfer Complete\r") != std::string::npos);
        QCOMPARE(window.pb->value(), 100);
        QVERIFY(!window.isVisible());
        QCOMPARE(r->link.port.baud, 19200);
        QVERIFY(Module1::gSerialPortOpen);
    }

    void theCloseBoxDuringARunIsCancel() {
        frmFirst window;
        window.show();
        r->link.pump.onEvents = [&] {
            // Acts at exactly five characters, and the visibility check keeps later events from
            // closing the window again.
            if (r->link.port.Written().size() == 5 && window.isVisible()) window.close();
        };
        QTest::mouseClick(window.cmdOK, Qt::LeftButton);
        const std::string written = r->link.port.Written();
        QCOMPARE(written.substr(0, 5), std::string("10 PR"));
        // An abort stops the program text but not the port: this remark is still sent after the
        // fifth character.
        QVERIFY(written.find("REM File Transfer Aborted\r") != std::string::npos);
        QVERIFY(!window.isVisible());
        // The run clears the flag at its end, unlike Cancel before any run, which leaves it set.
        QVERIFY(!Module1::TXAbort);
        QCOMPARE(r->link.port.baud, 19200);
    }

    void escapeDuringTheFormatProgramStopsItsBytes() {
        frmFormat window;
        window.show();
        std::size_t atEscape = 0;
        r->link.pump.onEvents = [&] {
            if (window.pb->value() >= 50 && window.isVisible()) {
                // Noted before the key is sent, so that any byte written afterwards makes the two
                // lengths differ.
                atEscape = r->link.port.Written().size();
                QTest::keyClick(&window, Qt::Key_Escape);
            }
        };
        QTest::mouseClick(window.cmdOK, Qt::LeftButton);
        const std::string written = r->link.port.Written();
        // The 4 is the length of RUN and its CR, giving the offset of the first byte of the format
        // program.
        const std::size_t loader = written.find("RUN\r") + 4;
        // Half the bytes had gone; none went after the Escape.
        QVERIFY(written.size() - loader >= 100 && written.size() - loader < 110);
        QCOMPARE(written.size(), atEscape);
        QVERIFY(!window.isVisible());
    }

    void aSecondGoDuringARunDoesNothing() {
        frmFirst window;
        window.show();
        bool clicked = false;
        r->link.pump.onEvents = [&] {
            if (!clicked) {
                // Set before the click, since that click may run events and enter this hook again.
                clicked = true;
                QTest::mouseClick(window.cmdOK, Qt::LeftButton);
            }
        };
        QTest::mouseClick(window.cmdOK, Qt::LeftButton);
        QVERIFY(clicked);
        // One run opens the port twice, so a second run would raise the count.
        QCOMPARE(std::count(r->link.port.ops.begin(), r->link.port.ops.end(), std::string("open")), 2);
        QCOMPARE(r->link.port.Written().substr(0, 14), std::string("10 PRINT \"HI\"\r"));
    }

    void cancelBeforeGoClosesAndSendsNothing() {
        frmFormat window;
        window.show();
        QTest::mouseClick(window.cmdCancel, Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(Module1::TXAbort);
        // Not even an open is recorded: the port is left alone until Go.
        QVERIFY(r->link.port.ops.empty());
    }

private:
    std::unique_ptr<ProgramRig> r;
};

SECTROVE_QTEST_MAIN(ProgramWindowTest)
#include "program_window_test.moc"
