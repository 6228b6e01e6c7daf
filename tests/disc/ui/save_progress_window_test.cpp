// The save-progress window: its controls, one window at a time, Abort and
// closing by hand, and a real hard-disc image save driving it.
#include <QtTest>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <memory>

#include "disc/image_files.h"
#include "disc/module1.h"
#include "disc/ui/save_progress_window.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"

namespace {

// Handles pending Qt events like the application's pump, after giving the test
// a chance to act on the window at that progress step.
class StepPump final : public host::EventPump {
public:
    // Label and bar are recorded before onStep runs, so each entry is what the window showed when
    // the save handed over, not what the test then did to it. Steps count from 1, and a step
    // without a window counts but records nothing.
    void ProcessEvents() override {
        ++steps;
        if (frmSave1* w = frmSave1::Current()) {
            labels << w->lblSave->text();
            values << w->pb->value();
        }
        if (onStep) onStep(steps);
        QCoreApplication::processEvents();
    }
    int steps = 0;
    QStringList labels;
    QList<int> values;
    std::function<void(int)> onStep;
};

// A finished window is only marked for later deletion. Qt's processEvents leaves such deletions
// waiting when no event loop is running, so they are asked for here by their event type.
void DeleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace

class SaveProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    // The services are read after the fake host is made and only two entries are replaced, so
    // messages still reach the fake. QtTest runs every test on the same object, so what one test
    // leaves in the members is there for the next.
    void init() {
        fake = std::make_unique<FakeHost>();
        temp = std::make_unique<TempDir>();
        host::Services s = host::Current();
        s.saveProgress = &window;
        s.events = &pump;
        host::Install(s);
        // Assigned in place, because the installed services hold the pump's address. This clears
        // the counts, the records and the last test's onStep; the clock is not set back, so tests
        // may rely only on how far it moves.
        pump = StepPump{};
    }

    // Also runs after a failed check, when a window may still be open. It is finished and deleted
    // here, so that the next test does not get it back from Instance().
    void cleanup() {
        if (frmSave1* w = frmSave1::Current()) w->Finish();
        DeleteClosedWindows();
        temp.reset();
        fake.reset();
    }

    void testOpensAsTheWindowOfASave() {
        // Cleared first, so that the check below shows that opening the window sets the flag.
        Module1::gCFPick = false;
        frmSave1* w = frmSave1::Instance();
        QVERIFY(Module1::gCFPick);
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), QString("Save Image"));
        QCOMPARE(w->size(), QSize(370, 174));
        QCOMPARE(w->minimumSize(), QSize(64, 64));
        QCOMPARE(w->windowModality(), Qt::NonModal);
        QVERIFY(w->isWindow());

        QCOMPARE(w->Label1->text(), QString("Please Wait !"));
        QCOMPARE(w->Label1->font().pointSize(), 24);
        QCOMPARE(w->Label1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(w->Label1->alignment(), Qt::AlignCenter);
        QCOMPARE(w->Label1->geometry().topLeft(), QPoint(8, 16));
        QVERIFY(w->Label1->geometry().bottom() < w->lblSave->geometry().top());

        QCOMPARE(w->lblSave->text(), QString("Saving Sectors 0 to 15"));
        QCOMPARE(w->lblSave->alignment(), Qt::AlignCenter);
        QCOMPARE(w->lblSave->geometry().topLeft(), QPoint(8, 64));
        QCOMPARE(w->pb->value(), 50);
        QCOMPARE(w->pb->maximum(), 100);
        QCOMPARE(w->pb->geometry().topLeft(), QPoint(8, 104));
        QCOMPARE(w->cmdAbort->text(), QString("Abort"));
        QVERIFY(!w->cmdAbort->isDefault());
        QVERIFY(!w->cmdAbort->autoDefault());
        QCOMPARE(w->cmdAbort->geometry(), QRect(136, 136, 81, 30));
    }

    // Whatever fonts the desktop has, every text lies whole inside the window and
    // no two controls overlap, also once the progress text has grown.
    void testFitsItsTextsWithALargeFont() {
        const QFont saved = QApplication::font();
        QFont large = saved;
        large.setPointSize(22);
        QApplication::setFont(large);
        // Made after the large font is set, so its controls are created with that font. It is
        // separate from the member `window`, yet its form is reached through the same
        // frmSave1::Current().
        SaveProgressWindow progress;
        progress.Show();
        progress.SetLabel("Saving Sectors 270336 Of 270336");
        frmSave1* w = frmSave1::Current();
        QVERIFY(w);
        const QList<QWidget*> controls{w->Label1, w->lblSave, w->pb, w->cmdAbort};
        for (QWidget* c : controls) {
            const QRect r = c->geometry();
            QVERIFY2(w->rect().contains(r), qPrintable(c->objectName()));
            // Lying inside the window is not enough: a control squeezed below its size hint would
            // still pass that check while cutting off its text.
            QVERIFY2(r.width() >= c->sizeHint().width() && r.height() >= c->sizeHint().height(),
                     qPrintable(c->objectName()));
            for (QWidget* other : controls)
                if (other != c) QVERIFY2(!r.intersects(other->geometry()), qPrintable(c->objectName()));
        }
        progress.Close();
        QApplication::setFont(saved);
    }

    void testOneWindowAtATime() {
        frmSave1* a = frmSave1::Instance();
        QCOMPARE(frmSave1::Instance(), a);
        QCOMPARE(frmSave1::Current(), a);
        a->Finish();
        QVERIFY(frmSave1::Current() == nullptr);
        frmSave1* b = frmSave1::Instance();  // a still awaits deletion: b is another window
        // The comparison means something only because the first window is not yet freed; otherwise
        // the new one could be given the same address.
        QVERIFY(b != a);
        QVERIFY(b->isVisible());
        DeleteClosedWindows();
        int open = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<frmSave1*>(w)) ++open;
        QCOMPARE(open, 1);
    }

    // The button only clears gCFPick. Ending the work and closing the window is left to the
    // running save, which has to notice the flag.
    void testAbortClearsTheFlagAndKeepsTheWindow() {
        window.Show();
        QVERIFY(Module1::gCFPick);
        frmSave1* w = frmSave1::Current();
        QTest::mouseClick(w->cmdAbort, Qt::LeftButton);
        QVERIFY(!Module1::gCFPick);
        QCOMPARE(frmSave1::Current(), w);
        QVERIFY(w->isVisible());
    }

    // Both ways leave no current window, so gCFPick alone tells them apart: close() on the form
    // clears it, while Close() through the service leaves it set. Show() sets it again in between.
    void testClosingByHandIsAnAbortButFinishingIsNot() {
        window.Show();
        frmSave1::Current()->close();
        QVERIFY(!Module1::gCFPick);
        QVERIFY(frmSave1::Current() == nullptr);

        window.Show();
        QVERIFY(Module1::gCFPick);
        window.Close();
        QVERIFY(Module1::gCFPick);
        QVERIFY(frmSave1::Current() == nullptr);
        // Without a window the label, bar and title have nowhere to go.
        window.SetLabel("x");
        window.SetValue(5);
        window.SetTitle("y");
        QVERIFY(frmSave1::Current() == nullptr);
    }

    void testTitleLabelAndBar() {
        window.Show();
        window.SetTitle("Restore Image");
        window.SetLabel("Restoring Sectors 256 Of 1000");
        // 2304 / 2559 * 100 is about 90.04, shown as 90. The clock has not moved since Show(), so
        // the first value after opening is shown without waiting.
        window.SetValue(2304.0 / 2559.0 * 100.0);
        frmSave1* w = frmSave1::Current();
        QCOMPARE(w->windowTitle(), QString("Restore Image"));
        QCOMPARE(w->lblSave->text(), QString("Restoring Sectors 256 Of 1000"));
        QCOMPARE(w->pb->value(), 90);
        // A share worked out as sector / (total - 1) is 0/0 for a disc of one sector. Such a value
        // must leave the bar where it was.
        window.SetValue(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(w->pb->value(), 90);
    }

    // The end is shown as it comes, though the last showing was a moment ago.
    void testTheEndIsShownAtOnce() {
        window.Show();
        frmSave1* w = frmSave1::Current();
        window.SetLabel("Saving Sectors 0 Of 512");
        window.SetValue(0);
        window.SetLabel("Saving Sectors 256 Of 512");
        window.SetValue(50);
        // The clock stands still here, so the second label and value are both held back: the
        // window never pairs a new label with an old value. Reaching 100 passes the time limit and
        // brings its label with it.
        QCOMPARE(w->lblSave->text(), QString("Saving Sectors 0 Of 512"));
        QCOMPARE(w->pb->value(), 0);
        window.SetLabel("Saving Sectors 512 Of 512");
        window.SetValue(100);
        QCOMPARE(w->lblSave->text(), QString("Saving Sectors 512 Of 512"));
        QCOMPARE(w->pb->value(), 100);
    }

    void testASaveShowsItsProgress() {
        const auto src = OpenDisc(2560);
        // A slow save: a second between steps, so every step is shown.
        pump.onStep = [this](int) { now += 1000; };
        QVERIFY(Module2::SaveDisc_DAT(temp->path() / "copy.dat", false));
        QStringList labels;
        QList<int> values;
        // Ten steps, from sector 0 to 2304. The value is measured against the last sector's
        // number, so 256 gives 256 / 2559 * 100, or 10, and the last of them gives 90; only the
        // closing step reaches 100.
        for (int e = 0; e < 2560; e += 256) {
            labels << QString("Saving Sectors %1 Of 2560").arg(e);
            values << qRound(e / 2559.0 * 100.0);
        }
        // The end, shown before the window closes.
        labels << QString("Saving Sectors 2560 Of 2560");
        values << 100;
        QCOMPARE(pump.labels, labels);
        QCOMPARE(pump.values, values);
        QVERIFY(frmSave1::Current() == nullptr);
        QCOMPARE(std::filesystem::file_size(temp->path() / "copy.dat"), std::uintmax_t(2560 * 256));
        QVERIFY(fake->messages.empty());
    }

    // A fast save, ten milliseconds a step: the window shows the progress at
    // most four times a second, each time the latest label with its value.
    void testAFastSaveShowsItsProgressAFewTimesASecond() {
        const std::int64_t sectors = 256 * 100;
        OpenDisc(sectors);
        pump.onStep = [this](int) { now += 10; };
        QVERIFY(Module2::SaveDisc_DAT(temp->path() / "copy.dat", false));
        // 25600 sectors at 256 a step make 100 steps, and the closing one makes 101. The pump runs
        // on each of them, even when the window shows nothing new.
        QCOMPARE(pump.steps, 101);
        QStringList labels;
        QList<int> values;
        for (int step = 0; step < 100; ++step) {
            // The clock moves on after each recording, so step 25 is the first to come 250 ms
            // after step 0. Step 30, for example, still shows step 25: sector 6400 and 25 percent.
            const int shown = step / 25 * 25;  // 250 ms is 25 steps
            labels << QString("Saving Sectors %1 Of %2").arg(shown * 256).arg(sectors);
            values << qRound(shown * 256 / double(sectors - 1) * 100.0);
        }
        // And the end.
        labels << QString("Saving Sectors %1 Of %2").arg(sectors).arg(sectors);
        values << 100;
        QCOMPARE(pump.labels, labels);
        QCOMPARE(pump.values, values);
        QVERIFY(fake->messages.empty());
    }

    void testAbortStopsASave() {
        OpenDisc(2560);
        pump.onStep = [](int step) {
            // The click lands while the save is inside its event pump, as a user's would. The
            // count staying at 3 shows that the flag is looked at before another step is pumped.
            if (step == 3) QTest::mouseClick(frmSave1::Current()->cmdAbort, Qt::LeftButton);
        };
        const auto dst = temp->path() / "copy.dat";
        QVERIFY(!Module2::SaveDisc_DAT(dst, false));
        QCOMPARE(pump.steps, 3);
        // A stopped save leaves no partial copy behind, gives exactly one message and leaves the
        // disc marked as changed.
        QVERIFY(!std::filesystem::exists(dst));
        QCOMPARE(fake->messages, std::vector<std::string>{"Save Aborted : " + dst.string()});
        QVERIFY(Module1::gDirty);
        QVERIFY(frmSave1::Current() == nullptr);
    }

    void testClosingTheWindowStopsASave() {
        OpenDisc(2560);
        pump.onStep = [](int step) {
            // Here the window is gone while the save still runs, so the save has to stop without
            // relying on a current window.
            if (step == 2) frmSave1::Current()->close();
        };
        QVERIFY(!Module2::SaveDisc_DAT(temp->path() / "copy.dat", false));
        QCOMPARE(pump.steps, 2);
        QVERIFY(frmSave1::Current() == nullptr);
    }

    void testOpeningAnotherImageDuringASaveFailsIt() {
        const auto src = OpenDisc(2560);
        const auto other = temp->path() / "other.dat";
        std::ofstream(other, std::ios::binary).write("x", 1);
        pump.onStep = [&](int step) {
            // Loading from inside the pump changes the open image under the running save. The save
            // must fail rather than go on with the other file, and its message names the image it
            // began with.
            if (step == 2) Module2::LoadDisc_DAT(other);
        };
        const auto dst = temp->path() / "copy.dat";
        QVERIFY(!Module2::SaveDisc_DAT(dst, false));
        QCOMPARE(pump.steps, 2);
        QVERIFY(!std::filesystem::exists(dst));
        QCOMPARE(fake->messages, std::vector<std::string>{"Cannot Read Disc Image : " + src.string()});
        QVERIFY(Module1::gDirty);
    }

private:
    // A .dat of `sectors` sectors whose map total covers it, opened in place.
    std::filesystem::path OpenDisc(std::int64_t sectors) {
        std::vector<char> bytes(static_cast<std::size_t>(sectors * 256), 0);
        // The total is stored low byte first: 2560 is 0x0A00, giving 0x00 and 0x0A. Only two bytes
        // are filled in, so `sectors` must stay below 65536.
        bytes[252] = static_cast<char>(sectors & 255);
        bytes[253] = static_cast<char>((sectors >> 8) & 255);
        const auto path = temp->path() / "disc.dat";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        Module2::LoadDisc_DAT(path);
        return path;
    }

    std::unique_ptr<FakeHost> fake;
    // The window's clock, driven by the tests: a save's steps take as long as a
    // test makes them.
    std::int64_t now = 0;
    // Reads `now` through `this` at each call, so a test moves the window's time just by changing
    // the member.
    SaveProgressWindow window{[this] { return now; }};
    StepPump pump;
    std::unique_ptr<TempDir> temp;
};

SECTROVE_QTEST_MAIN(SaveProgressWindowTest)
#include "save_progress_window_test.moc"
