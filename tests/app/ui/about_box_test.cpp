// The about box offscreen, and its links handed to a stand-in open command that
// records its arguments.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "app/about_links.h"
#include "app/main_menu.h"
#include "app/ui/about_box.h"
#include "app/ui/link_opener.h"
#include "disc/host_services.h"
#include "disc/module1.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"

namespace {

// Shows nothing on screen, so no test blocks on a message box. Show() adds to both lists, so
// texts[i] and titles[i] belong to the same message, and a question is answered with no.
class RecordingMessages final : public host::MessageBoxes {
public:
    void Show(const std::string& text, const std::string& title) override {
        texts.push_back(text);
        titles.push_back(title);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return false; }
    std::vector<std::string> texts, titles;
};

}  // namespace

// Qt Test runs each private slot as a test, with init() before and cleanup() after it. A slot
// whose name ends in _data supplies the rows for the slot without that ending, which then runs
// once for each row.
class AboutBoxTest : public QObject {
    Q_OBJECT

private:
    // The host services hold a pointer to this member, so it is emptied in place between tests,
    // never replaced by another object.
    RecordingMessages messages;
    QByteArray savedPath;

    // A stand-in "xdg-open" first on PATH: records its arguments, prints output
    // and exits with the given status; with `held` it first waits until a line
    // arrives on its standard input.
    void InstallOpenCommand(const TempDir& dir, int status, const QString& output, bool held = false) {
        const QString script = QString::fromStdString((dir / "xdg-open").string());
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QString args = QString::fromStdString((dir / "args").string());
        // The shell's read blocks until a whole line has arrived on standard input, which lets a
        // test decide when the command may end.
        const QString wait = held ? QStringLiteral("read release\n") : QString();
        // Each arg() call fills the lowest markers still left: %1 is the wait, %2 and %3 the
        // record file and the output, %4 the exit status. %s is no marker and reaches the shell as
        // it is. The script writes one argument to a line and appends, so a second run adds to the
        // record of the first.
        f.write(QStringLiteral("#!/bin/sh\n%1for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%2'; done\n"
                               "printf '%3'\nexit %4\n")
                    .arg(wait)
                    .arg(args, output)
                    .arg(status)
                    .toUtf8());
        // The script has to be written out and closed before it is run: the text may still sit in
        // the buffer, and Linux refuses to execute a file that is open for writing.
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The temporary folder comes first so that its xdg-open hides one installed on the system.
        qputenv("PATH", QFile::encodeName(QString::fromStdString(dir.path().string())) + ":/usr/bin:/bin");
    }

    // Waits until every open command the application has started has ended and
    // gone: each deletes itself once it has finished (and reported a failure)
    // or failed to start. False when one is still there after a minute.
    static bool WaitForOpenCommands() {
        // QPointer turns null when its process is deleted. The list is taken before any waiting,
        // because waiting runs the event loop, in which processes delete themselves and leave the
        // application's children.
        QList<QPointer<QProcess>> started;
        // Finds only processes whose parent is the application object, so the wait depends on
        // OpenLink creating them that way.
        for (QProcess* p : QCoreApplication::instance()->findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
            started.append(p);
        for (const QPointer<QProcess>& p : started) {
            // May have gone already while an earlier one in the list was being waited for; a spy
            // on it would then have no object to watch.
            if (!p) continue;
            QSignalSpy gone(p.data(), &QObject::destroyed);
            // wait() runs the event loop, which both the process's finished signal and its
            // deferred deletion need. The limit of 60000 ms applies to each process separately.
            if (!gone.wait(60000)) return false;
        }
        return true;
    }

    QStringList RecordedArguments(const TempDir& dir) {
        QFile f(QString::fromStdString((dir / "args").string()));
        // No file means that the command was never run, which reads as an empty list.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    // Taken once, before any test changes PATH, so cleanup() can put back the real value each
    // time.
    void initTestCase() { savedPath = qgetenv("PATH"); }

    // Installs the recorder after Module1::ResetAll() and with its lists emptied, so that each
    // test counts its messages from zero.
    void init() {
        Module1::ResetAll();
        messages = {};
        host::Services s;
        s.messages = &messages;
        host::Install(s);
    }

    void cleanup() {
        qputenv("PATH", savedPath);
        host::Reset();
    }

    void showsNameVersionAndLinksAsDesigned() {
        frmAbout box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About Sectrove"));
        // A fixed size: as designed, or larger where the fonts need more room.
        QCOMPARE(box.minimumSize(), box.maximumSize());
        // Sizes and the positions that depend on text height are lower bounds, since larger fonts
        // push controls down and to the right. Only the left margin and the name's corner are
        // exact.
        QVERIFY(box.width() >= 366 && box.height() >= 252);
        QVERIFY(!(box.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(box.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(box.windowFlags() & Qt::WindowCloseButtonHint);
        QCOMPARE(box.StaticText3->text(), QStringLiteral("Sectrove"));
        QCOMPARE(box.lblVersion->text(), QStringLiteral("2.1.3"));
        QCOMPARE(box.StaticText11->text(), QStringLiteral("sectrove@example.org"));
        QCOMPARE(box.StaticText12->text(), QStringLiteral("https://sectrove.example.org/"));
        QCOMPARE(box.StaticText3->geometry().topLeft(), QPoint(25, 14));
        QCOMPARE(box.lblVersion->x(), 25);
        QVERIFY(box.lblVersion->y() >= 33);
        QCOMPARE(box.StaticText11->x(), 25);
        QVERIFY(box.StaticText11->y() >= 76);
        QCOMPARE(box.StaticText12->y(), box.StaticText11->y());
        QVERIFY(box.StaticText12->x() >= 140);
        QVERIFY(box.cmdOK->width() >= 90 && box.cmdOK->height() >= 30);
        QVERIFY(box.cmdOK->y() >= 201);
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1. In a box 366
        // wide the button ends at pixel 345, and 366 - 1 - 345 leaves a margin of 20.
        QCOMPARE(box.width() - 1 - box.cmdOK->geometry().right(), 20);
        // The casts give the list one element type, which the loop needs to deduce it.
        for (QLabel* link : {static_cast<QLabel*>(box.StaticText11), static_cast<QLabel*>(box.StaticText12)}) {
            QVERIFY(link->font().underline());
            QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::black));
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
        QVERIFY(!box.StaticText3->font().bold());
        QCOMPARE(box.cmdOK->text(), QStringLiteral("OK"));
        QVERIFY(box.cmdOK->isDefault());
    }

    // Whatever fonts the desktop has, every text lies whole inside the box and
    // no two controls overlap.
    void fitsItsTextsWithAnyFont_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("points");
        // An empty family and 0 points mean "leave that part of the font alone", so this row runs
        // with the desktop's own font.
        QTest::newRow("default") << QString() << 0;
        QTest::newRow("large") << QString() << 20;
        QTest::newRow("monospace") << QStringLiteral("Monospace") << 14;
        QTest::newRow("tiny") << QString() << 5;
    }

    void fitsItsTextsWithAnyFont() {
        QFETCH(QString, family);
        QFETCH(int, points);
        const QFont saved = QApplication::font();
        QFont font = saved;
        if (!family.isEmpty()) {
            font.setFamily(family);
            // Steers Qt to some fixed-width font where no family of that name is installed.
            font.setStyleHint(QFont::Monospace);
        }
        if (points > 0) font.setPointSize(points);
        // Has to come before the box is constructed, so that the layout is worked out with this
        // font. The inner scope then destroys the box before the saved font returns.
        QApplication::setFont(font);
        {
            frmAbout box;
            const QRect inside = box.rect();
            QList<QWidget*> controls{box.StaticText3, box.lblVersion, box.StaticText11, box.StaticText12, box.cmdOK};
            for (QWidget* w : controls) {
                const QRect r = w->geometry();
                QVERIFY2(inside.contains(r), qPrintable(w->objectName()));
                // Lying inside the box is not enough: a control smaller than its size hint would
                // cut off its own text.
                QVERIFY2(r.width() >= w->sizeHint().width() && r.height() >= w->sizeHint().height(),
                         qPrintable(w->objectName()));
                for (QWidget* other : controls) {
                    if (other != w) QVERIFY2(!r.intersects(other->geometry()), qPrintable(w->objectName() + " overlaps " + other->objectName()));
                }
            }
            QCOMPARE(box.minimumSize(), box.maximumSize());
        }
        QApplication::setFont(saved);
    }

    void escapeAndReturnCloseTheBox() {
        {
            frmAbout box;
            // open() returns at once, unlike exec(), so the test itself can send the keys and look
            // at the result.
            box.open();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            QTest::keyClick(&box, Qt::Key_Escape);
            QVERIFY(!box.isVisible());
            QCOMPARE(box.result(), int(QDialog::Rejected));
        }
        frmAbout box;
        box.open();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Return reaches OK because that is the default button, hence Accepted here where Escape
        // gave Rejected.
        QTest::keyClick(&box, Qt::Key_Return);
        QVERIFY(!box.isVisible());
        QCOMPARE(box.result(), int(QDialog::Accepted));
    }

    void theHelpCommandShowsANewModalBoxEachTime() {
        app::MainMenu menu;
        QVERIFY(!menu.IsActive(*menu.Bar().FindByName("HelpAboutSectrove")));
        app::ui::RegisterAboutBox(menu);
        QVERIFY(menu.IsActive(*menu.Bar().FindByName("HelpAboutSectrove")));
        for (int round = 0; round < 2; ++round) {
            QString seen;
            QPointer<QWidget> shown;
            // Queued before Choose, because Choose does not return until the modal box is closed.
            // The timer fires inside the box's own event loop, reads the version and presses OK.
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<frmAbout*>(QApplication::activeModalWidget());
                // Without a box, seen stays empty and the comparison below reports it.
                if (!box) return;
                shown = box;
                seen = box->lblVersion->text();
                box->cmdOK->click();
            });
            QCOMPARE(menu.Choose("HelpAboutSectrove"), false);
            QCOMPARE(seen, QStringLiteral("2.1.3"));
            // The QPointer is null only if the box was destroyed, not merely hidden. The second
            // round then shows that a new box is made for each command.
            QVERIFY2(!shown, "the box is gone once closed");
        }
    }

    void aLinkGoesToTheOpenCommandWithoutWaitingForIt() {
        TempDir dir;
        // Held: the script stays in its read until this test writes a line, so the process is sure
        // to be running when OpenLink returns.
        InstallOpenCommand(dir, 0, QString(), true);
        QPointer<QProcess> process = app::ui::OpenLink(QStringLiteral("https://sectrove.example.org/"));
        // The command waits for the test: had the link waited for the command,
        // it would have come back only with the command ended.
        QVERIFY(process);
        QVERIFY(process->state() != QProcess::NotRunning);
        process->write("go\n");
        QVERIFY(WaitForOpenCommands());
        // Ended processes delete themselves, so the pointer has to be null after the wait.
        QVERIFY(!process);
        QCOMPARE(RecordedArguments(dir), QStringList{"https://sectrove.example.org/"});
        QVERIFY(messages.texts.empty());
    }

    void pressingTheLinksRunsTheirCommands() {
        TempDir dir;
        InstallOpenCommand(dir, 0, QString());
        frmAbout box;
        box.show();
        // A press alone, with no release, is enough to follow a link.
        QTest::mousePress(box.StaticText11, Qt::LeftButton);
        // Waiting between the presses keeps two scripts from writing to the record at once, so the
        // order of the lines is certain.
        QVERIFY(WaitForOpenCommands());
        QCOMPARE(RecordedArguments(dir).size(), 1);
        QTest::mousePress(box.StaticText12, Qt::LeftButton);
        QVERIFY(WaitForOpenCommands());
        QCOMPARE(RecordedArguments(dir),
                 (QStringList{"mailto:sectrove@example.org?subject=Sectrove", "https://sectrove.example.org/"}));
        QVERIFY(box.isVisible());
    }

    void aFailingCommandIsReportedInItsForm_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");
        // The doubled backslash puts the two characters \n into the script, and the shell's printf
        // makes a line break of them. The message therefore ends in a real line break, passed on
        // untrimmed.
        QTest::newRow("with output") << 3 << "oops\\n" << "Error 3, oops\n";
        // With no output the message still has its comma and space after the number.
        QTest::newRow("without output") << 4 << "" << "Error 4, ";
    }

    void aFailingCommandIsReportedInItsForm() {
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, message);
        TempDir dir;
        InstallOpenCommand(dir, status, output);
        frmAbout box;
        box.show();
        QTest::mousePress(box.StaticText12, Qt::LeftButton);
        // The failure is reported before the process deletes itself, so once the wait is over the
        // message has been recorded.
        QVERIFY(WaitForOpenCommands());
        QCOMPARE(messages.texts.size(), size_t(1));
        QCOMPARE(QString::fromStdString(messages.texts[0]), message);
        QCOMPARE(messages.titles[0], std::string());
        QVERIFY(box.isVisible());
    }

    void aMissingCommandIsReportedToo() {
        TempDir empty;
        // PATH now holds a single folder with nothing in it, so xdg-open cannot be found anywhere.
        qputenv("PATH", QFile::encodeName(QString::fromStdString(empty.path().string())));
        app::ui::OpenLink(QStringLiteral("https://sectrove.example.org/"));
        QVERIFY(WaitForOpenCommands());
        QCOMPARE(messages.texts.size(), size_t(1));
        // 127 is the status a shell gives for a command not found. Only the start is compared, as
        // the text after it can differ between systems.
        QVERIFY(QString::fromStdString(messages.texts[0]).startsWith(QStringLiteral("Error 127, ")));
    }

    void theHandIsTheLabelsOwn() {
        // Closing the box under the pointer leaves no hand behind.
        {
            frmAbout box;
            box.show();
            QTest::mouseMove(box.StaticText11);
            box.close();
        }
        // An override cursor is global to the application and would outlive the box. A cursor set
        // on the label itself disappears with the label.
        QVERIFY(!QApplication::overrideCursor());
    }
};

// A class with Q_OBJECT defined in a .cpp file needs its generated .moc included in that same
// file, after the class; otherwise its meta-object is missing at link time.
SECTROVE_QTEST_MAIN(AboutBoxTest)
#include "about_box_test.moc"
