// The desktop's message boxes: the save question answered with its buttons,
// dismissed by Escape or by its close box.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <functional>

#include "browser/ui/qt_disc_dialogs.h"
#include "browser/ui/qt_host.h"
#include "disc/module1.h"
#include "support/ui/qtest_main.h"

namespace {

// Runs `act` on the question box once it is shown, and records what it showed.
struct Driver {
    // Arm appends to this list, so a Driver used for a second box has to be cleared first.
    QStringList buttons;
    QString text, title;
    // Call this before the code that opens the box, since that call blocks until the box closes.
    // The timer fires inside the box's own event loop and uses `this`, so the Driver must live
    // until then.
    void Arm(std::function<void(QMessageBox*)> act) {
        QTimer::singleShot(0, [this, act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // With no box the record stays empty, and the comparisons in the test fail.
            if (!box) return;
            // All is read before `act`, which closes the box.
            text = box->text();
            title = box->windowTitle();
            // The mnemonic mark is taken out, so "&Yes" is recorded as "Yes".
            for (QAbstractButton* b : box->buttons())
                if (b->isVisible()) buttons << b->text().remove(QLatin1Char('&'));
            act(box);
        });
    }
};

}  // namespace

// Each test queues a zero timer, then makes a call that blocks in a modal box or dialog. The
// timer's code runs while the box is open, notes what it shows and closes it; without that the
// call would not return. Most checks wait until the call is back, because a failing QVERIFY in the
// callback would leave just the callback, with the box still open.
class QtHostTest : public QObject {
    Q_OBJECT

private slots:
    void theSaveQuestionAnswers_data() {
        // The enum travels as an int, so its type need not be known to Qt's test data.
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << 0 << int(host::Answer::Yes);
        QTest::newRow("No") << 1 << int(host::Answer::No);
        // Dismissing the box is a different answer from No: the caller can tell "do not save" from
        // "do nothing".
        QTest::newRow("Escape") << 2 << int(host::Answer::Cancel);
        QTest::newRow("close box") << 3 << int(host::Answer::Cancel);
    }

    void theSaveQuestionAnswers() {
        QFETCH(int, how);
        QFETCH(int, answer);
        browser::ui::QtMessageBoxes boxes;
        Driver d;
        d.Arm([how](QMessageBox* box) {
            switch (how) {
                case 0: box->button(QMessageBox::Yes)->click(); break;
                case 1: box->button(QMessageBox::No)->click(); break;
                case 2: QTest::keyClick(box, Qt::Key_Escape); break;
                default: box->close(); break;
            }
        });
        // Blocks until the armed action closes the box, so the record in `d` is complete on the
        // lines below.
        QCOMPARE(int(boxes.AskYesNoOrCancel("Save your changes now ?", "Changes will be lost")), answer);
        QCOMPARE(d.text, QStringLiteral("Save your changes now ?"));
        QCOMPARE(d.title, QStringLiteral("Changes will be lost"));
        // Cancel has no button of its own, though Escape and the close box give that answer.
        QCOMPARE(d.buttons.size(), 2);
        QVERIFY(d.buttons.contains(QStringLiteral("Yes")) && d.buttons.contains(QStringLiteral("No")));
    }

    void aPlainQuestionTakesEscapeAsNo() {
        browser::ui::QtMessageBoxes boxes;
        Driver d;
        d.Arm([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        // The same key that gives Cancel in the three-way question has to come out as false here.
        QVERIFY(!boxes.AskYesNo("Delete Locked File ?", ""));
        QCOMPARE(d.text, QStringLiteral("Delete Locked File ?"));
        // Clears the first box's record before the Driver is used again.
        d = {};
        d.Arm([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QVERIFY(boxes.AskYesNo("Abort Operation In Progress : Save Image", ""));
    }

    // Whatever the message and its title, the whole box, its buttons with it,
    // shows on the screen it opens on, and every character of the text can
    // still be read there, in a scrolling area where the screen is too small
    // for it: a path of 3,600 characters, one that cannot be broken, a title of
    // 300. A short message shows as it always did. The ctest runs this on
    // screens of several sizes and scales.
    void everyMessageBoxFitsTheScreen_data() {
        QString path;
        // Each round adds ten characters, "/folder" and three digits, so 360 rounds, 000 to 359,
        // give exactly 3,600.
        for (int i = 0; path.size() < 3600; ++i) path += QStringLiteral("/folder%1").arg(i, 3, 10, QLatin1Char('0'));
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        // Tells whether the text is expected in a scrolling area. It is false for the long title,
        // whose message text is short.
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("long path") << QStringLiteral("Cannot Open Disc Image : ") + path << QString() << true;
        // A run of 600 letters has no place for a line break, so it tests the width where the path
        // tests the height.
        QTest::newRow("unbroken") << QStringLiteral("Not Found : ") + QString(600, QLatin1Char('X')) << QString()
                                  << true;
        QTest::newRow("long title") << QStringLiteral("Directory Full") << QString(300, QLatin1Char('T')) << false;
        QTest::newRow("short") << QStringLiteral("Directory Full") << QString() << false;
    }

    void everyMessageBoxFitsTheScreen() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(bool, scrolls);
        browser::ui::QtMessageBoxes boxes;
        // The three rounds open the three kinds of box: Show, AskYesNo and AskYesNoOrCancel.
        for (int how = 0; how < 3; ++how) {
            // Filled in by the timer while the box is open and checked after it has closed.
            QRect frame, area;
            QList<QRect> buttons;
            QString reported, unread;
            bool shown = false, scrolled = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                // The frame includes the window's title bar and borders, which must fit as well.
                // The available area leaves out space the desktop keeps for panels.
                frame = box->frameGeometry();
                area = box->screen()->availableGeometry();
                for (QAbstractButton* b : box->buttons()) {
                    // Turned into screen coordinates, to be compared with the screen's area below.
                    if (b->isVisible()) buttons << QRect(b->mapToGlobal(QPoint(0, 0)), b->size());
                }
                reported = box->text();
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    // The label is found by its text, which passes over others in the box, such as
                    // the one for the icon.
                    if (!label->isVisible() || label->text() != text) continue;
                    // Readable: the whole label inside the box, or inside a
                    // scrolling area that reaches all of it.
                    const QSize whole(std::max(label->width(), label->minimumSizeHint().width()),
                                      label->heightForWidth(label->width()));
                    // The widget shown in a scroll area has the viewport as its parent, and the
                    // viewport has the area. In a box without scrolling the second parent is
                    // something else or null, and the cast gives null for both.
                    auto* scroll = qobject_cast<QScrollArea*>(label->parentWidget()->parentWidget());
                    if (scroll) {
                        const QSize view = scroll->viewport()->size();
                        scrolled = true;
                        // A scroll bar's maximum plus the viewport's size is the extent that can
                        // be reached. A label 900 high in a viewport of 300 needs a maximum of at
                        // least 600.
                        shown = QRect(scroll->mapTo(box, QPoint(0, 0)), scroll->size()).intersects(box->rect()) &&
                                scroll->horizontalScrollBar()->maximum() + view.width() >= whole.width() &&
                                scroll->verticalScrollBar()->maximum() + view.height() >= whole.height();
                    } else {
                        // Without scrolling the label must lie wholly inside the box and be as
                        // large as its text needs, or part of the text would be cut off.
                        shown = box->rect().contains(QRect(label->mapTo(box, QPoint(0, 0)), label->size())) &&
                                label->width() >= whole.width() && label->height() >= whole.height();
                    }
                    if (!shown) {
                        // Kept for the failure message, so that a failed run shows how much room
                        // was lacking.
                        unread = QStringLiteral("label %1 x %2, needs %3 x %4")
                                     .arg(label->width()).arg(label->height()).arg(whole.width()).arg(whole.height());
                    }
                }
                // Clicked whatever was found above, so the blocking call returns even when the
                // text is not readable.
                box->buttons().first()->click();
            });
            if (how == 0) boxes.Show(text.toStdString(), title.toStdString());
            else if (how == 1) boxes.AskYesNo(text.toStdString(), title.toStdString());
            else boxes.AskYesNoOrCancel(text.toStdString(), title.toStdString());
            const QString what = QStringLiteral("box %1: (%2, %3) %4 x %5 on %6 x %7 %8")
                                     .arg(how).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())
                                     .arg(area.width()).arg(area.height()).arg(unread);
            // An empty area means the timer found no box. Testing for it first keeps that case
            // apart from a box that is too large.
            QVERIFY2(!area.isEmpty() && area.contains(frame), qPrintable(what));
            QVERIFY2(!buttons.isEmpty(), qPrintable(what));
            // Checked apart from the frame, so a button placed outside its box would be noticed.
            for (const QRect& b : buttons) QVERIFY2(area.contains(b), qPrintable(what));
            // The box has to report its full text even when a scrolling area displays it.
            QCOMPARE(reported, text);
            QVERIFY2(shown, qPrintable(what));
            QCOMPARE(scrolled, scrolls);
        }
    }

    // Names and text from discs and from the BBC may look like markup: every
    // box shows them as typed, in a scrolling area too, never as rich text.
    // A box answered from the keyboard, as a user answers it: the key goes to
    // whatever has the focus in the box. A message too long for the screen,
    // shown in a scrolling area, takes Return and Escape as a short one does.
    void theKeyboardAnswersEveryBoxAsBefore_data() {
        QString path;
        // The same path as in the size test, ten characters a round, long enough to need the
        // scrolling area.
        for (int i = 0; path.size() < 3600; ++i) path += QStringLiteral("/folder%1").arg(i, 3, 10, QLatin1Char('0'));
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("Cannot Open Disc Image");
        QTest::newRow("long path") << QStringLiteral("Cannot Open Disc Image : ") + path;
    }

    void theKeyboardAnswersEveryBoxAsBefore() {
        QFETCH(QString, text);
        browser::ui::QtMessageBoxes boxes;
        QStringList answers;
        // Two keys on three kinds of box give the six answers compared at the end, Return first.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            for (int how = 0; how < 3; ++how) {
                bool stayed = false, activated = false;
                QTimer::singleShot(0, [&] {
                    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                    if (!box) return;
                    // The box takes the focus as it does on a desktop.
                    box->activateWindow();
                    // Keys depend on the focus, which a window has while it is active. The result
                    // is noted here and checked after the box has closed.
                    activated = QTest::qWaitForWindowActive(box);
                    QWidget* focus = QApplication::focusWidget();
                    // The key goes to the focused widget if it belongs to this box, and otherwise
                    // to the box itself. This way a scrolling area that held the focus and kept
                    // the key for itself would be found out.
                    QTest::keyClick(focus && box->isAncestorOf(focus) ? focus : box, key);
                    // A key the box did not take leaves it open: shut it so
                    // the test goes on, and say so.
                    if (box->isVisible()) {
                        // The click below also produces an answer, so this flag makes the list say
                        // "stayed open" in its place.
                        stayed = true;
                        box->buttons().first()->click();
                    }
                });
                const std::string message = text.toStdString();
                QString answer;
                if (how == 0) {
                    boxes.Show(message, "Error");
                    // Show returns nothing, so a fixed word stands for having come back from it.
                    answer = QStringLiteral("shown");
                } else if (how == 1) {
                    answer = boxes.AskYesNo(message, "Error") ? QStringLiteral("yes") : QStringLiteral("no");
                } else {
                    const host::Answer a = boxes.AskYesNoOrCancel(message, "Error");
                    answer = a == host::Answer::Yes  ? QStringLiteral("yes")
                             : a == host::Answer::No ? QStringLiteral("no")
                                                     : QStringLiteral("cancel");
                }
                // If the box was not active, the key proves nothing, so this comes before the
                // answer is used.
                QVERIFY(activated);
                answers << (stayed ? QStringLiteral("stayed open") : answer);
            }
        }
        // Return gives shown, yes, yes, so Yes is the default button. Escape gives shown, no,
        // cancel: the two questions differ in what dismissal means.
        QCOMPARE(answers, (QStringList{"shown", "yes", "yes", "shown", "no", "cancel"}));
    }

    void everyMessageBoxShowsItsTextAsTyped_data() {
        QTest::addColumn<QString>("text");
        // Holds both tags and an entity: as rich text the tags would vanish and "&amp;" would turn
        // into "&". The loop then lengthens it until it has to scroll.
        QString path = QStringLiteral("<b>$.Games</b> &amp; <i>Disc</i> : ");
        for (int i = 0; path.size() < 3600; ++i) path += QStringLiteral("/folder%1").arg(i, 3, 10, QLatin1Char('0'));
        QTest::newRow("short") << QStringLiteral("Save <b>$.Games</b> &amp; <i>Disc</i> now ?");
        QTest::newRow("scrolling") << path;
    }

    void everyMessageBoxShowsItsTextAsTyped() {
        QFETCH(QString, text);
        browser::ui::QtMessageBoxes boxes;
        for (int how = 0; how < 3; ++how) {
            // Gets one entry for each visible label that shows the text.
            QStringList formats;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                for (QLabel* label : box->findChildren<QLabel*>()) {
                    if (!label->isVisible() || label->text() != text) continue;
                    // Under AutoText Qt decides by the content, so that format passes only if Qt
                    // would not take this text for markup.
                    const bool plain = label->textFormat() == Qt::PlainText ||
                                       (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(text));
                    formats << (plain ? QStringLiteral("plain") : QStringLiteral("rich"));
                }
                box->buttons().first()->click();
            });
            if (how == 0) boxes.Show(text.toStdString(), "Title");
            else if (how == 1) boxes.AskYesNo(text.toStdString(), "Title");
            else boxes.AskYesNoOrCancel(text.toStdString(), "Title");
            // Exactly one entry is wanted. An empty list, where no label held the text as typed,
            // fails just as "rich" does.
            QVERIFY2(formats == QStringList{QStringLiteral("plain")},
                     qPrintable(QStringLiteral("box %1: %2").arg(how).arg(formats.join(QLatin1Char(',')))));
        }
    }

    void theDiscDialogsOfferAllFilesAndStartInTheImagesFolder() {
        Module1::ResetAll();
        Module1::Init();
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/images");
        QVERIFY(QDir().mkpath(folder));
        // The image itself is not created; the dialogs need just its folder, which exists.
        Module1::gsFile = std::filesystem::path(QFile::encodeName(folder).toStdString()) / "disc.adl";
        QWidget parent;
        browser::ui::QtDiscDialogs dialogs(&parent);
        QStringList filters;
        QString startedIn, proposed;
        // `act` is copied into the timer's callback because the parameter is gone when that runs.
        // The other names are taken by reference and live until the test ends.
        auto arm = [&](std::function<void(QFileDialog*)> act) {
            QTimer::singleShot(0, [&, act] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!d) return;
                // Read before `act` closes the dialog.
                filters = d->nameFilters();
                startedIn = d->directory().absolutePath();
                // value(0) gives an empty string when nothing is selected, where an index would go
                // out of range.
                proposed = d->selectedFiles().value(0);
                act(d);
            });
        };
        // The endings appear in both cases, for file systems that tell "disc.adl" from "DISC.ADL".
        const QStringList both{QStringLiteral("Disc Images (*.adf *.adl *.dat *.ADF *.ADL *.DAT)"),
                               QStringLiteral("All Files (*)")};

        arm([](QFileDialog* d) { d->reject(); });
        // A dismissed dialog comes back as an empty optional.
        QVERIFY(!dialogs.ChooseImageToOpen());
        QCOMPARE(filters, both);
        QCOMPARE(startedIn, folder);

        arm([](QFileDialog* d) { d->reject(); });
        QVERIFY(!dialogs.ChooseSaveFile("disc.adl"));
        QCOMPARE(filters, both);
        QCOMPARE(startedIn, folder);
        // The suggested name is joined to the folder of the current image.
        QCOMPARE(proposed, folder + QStringLiteral("/disc.adl"));

        // A file of any name can be chosen.
        QFile other(folder + QStringLiteral("/DISC.IMG"));
        // Creates an empty file so that there is something to choose. Its ending is not among
        // those of the first filter.
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        arm([&](QFileDialog* d) {
            // The filter is changed before the file is selected, because the image filter would
            // leave DISC.IMG out.
            d->selectNameFilter(both[1]);
            d->selectFile(other.fileName());
            // accept is protected in QFileDialog, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(d, "accept");
        });
        const auto chosen = dialogs.ChooseImageToOpen();
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(chosen->string()), other.fileName());
        // Clears the image path set above, so that later code does not start from this temporary
        // folder.
        Module1::ResetAll();
    }
};

// The test class is declared in this source file, so the moc output for its Q_OBJECT is included
// right below.
SECTROVE_QTEST_MAIN(QtHostTest)
#include "qt_host_test.moc"
