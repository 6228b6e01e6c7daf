// The "Select CF Card" and "Format CF Card" dialogs, driven offscreen over
// sparse card files.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <functional>

#include "cf/card_files.h"
#include "cf/ui/card_menu.h"
#include "cf/ui/frm_cf.h"
#include "cf/ui/frm_format_cf.h"
#include "disc/module1.h"
#include "support/catalogue_checker.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "support/ui/when_modal.h"

using namespace cardtest;

namespace {

// Runs `then` when the core processes events for the n-th time.
class ScriptedPump final : public host::EventPump {
public:
    // The count goes up before the step is called, so the step sees 1 for the first call. Pending
    // Qt events are handled before it, so widget changes queued up to then have taken effect when
    // the step looks at them. With no step set, the pump only counts.
    void ProcessEvents() override {
        ++count;
        QCoreApplication::processEvents();
        if (step) step(count);
    }
    std::function<void(int)> step;
    int count = 0;
};

// The texts come in list order, so comparing them with an expected list checks the order of the
// cards and partitions as well as their names.
QStringList Rows(const QComboBox* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->itemText(i);
    return rows;
}

}  // namespace

class CardDialogsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeHost> host;
    std::unique_ptr<TempDir> dir;
    // A plain member, so the address given to the host services in UsePump stays valid through
    // every test and data row.
    ScriptedPump pump;

    // Changes the event pump alone and keeps the other services that are current at the call. That
    // is why init makes the FakeHost first and calls this afterwards.
    void UsePump() {
        host::Services s = host::Current();
        s.events = &pump;
        host::Install(s);
    }
    // Full path of a name in the test's folder. The dialogs show this path in front of ": -
    // Partition n", and gsRoot gets it followed by a comma and the partition number.
    QString P(const char* name) const { return QString::fromStdString((dir->path() / name).string()); }

private slots:
    // Qt Test runs this before each test function and again for each data row, so the pump counts
    // expected below start from 0 each time.
    void init() {
        host = std::make_unique<FakeHost>();
        dir = std::make_unique<TempDir>();
        // The step of an earlier test may still hold references to that test's locals, which are
        // gone by now; it must be dropped before anything pumps events again.
        pump.step = nullptr;
        pump.count = 0;
        UsePump();
    }
    // Runs after a failed check too, so a device lister set by one test doesn't reach the next.
    void cleanup() {
        cf::SetDeviceLister({});
        dir.reset();
        host.reset();
    }

    void selectShowsNoCardWithoutOne() {
        Candidates none({dir->path() / "missing"});
        frmCF dlg;
        QCOMPARE(dlg.windowTitle(), QString("Select CF Card"));
        dlg.show();
        QCOMPARE(dlg.lblCFCard->text(), QString("No CF Card Detected"));
        QVERIFY(dlg.cmbCFCard->isHidden());
        QCOMPARE(dlg.chkNonADFS->text(), QString("Include Non ADFS Partitions"));
        QCOMPARE(dlg.mnuOK->text(), QString("Ok"));
        QCOMPARE(dlg.mnuCancel->text(), QString("Cancel"));
        // Neither default nor auto-default, so the Enter key pressed elsewhere in the dialog
        // doesn't press Ok.
        QVERIFY(!dlg.mnuOK->isDefault() && !dlg.mnuOK->autoDefault());
        // Set beforehand, so the check after the click proves that Ok without a card clears the
        // flag rather than leaving it alone.
        Module1::gCFPick = true;
        QTest::mouseClick(dlg.mnuOK, Qt::LeftButton);
        QVERIFY(!Module1::gCFPick);
        QVERIFY(dlg.isHidden());
    }

    void selectListsCardsAndRescans() {
        CardFile a(dir->path() / "a", 4 * kMiB), b(dir->path() / "b", 2 * kGiB);
        // Only partition 1 of b is marked; a and partition 0 of b are not. The first scan must
        // therefore list one row, and the scan with the check box on must list three.
        b.MarkADFS(1);
        Candidates cards({a.path(), b.path()});
        frmCF dlg;
        dlg.show();
        QCOMPARE(dlg.lblCFCard->text(), QString("Please Select CF Card"));
        QVERIFY(!dlg.cmbCFCard->isHidden());
        QVERIFY(!dlg.cmbCFCard->isEditable());
        QCOMPARE(Rows(dlg.cmbCFCard), QStringList{P("b") + ": - Partition 1"});
        QCOMPARE(dlg.cmbCFCard->currentIndex(), 0);

        // Clicks near the left edge, where the box is drawn. The middle of a wide check box can
        // lie outside the area that reacts to the mouse.
        QTest::mouseClick(dlg.chkNonADFS, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(dlg.chkNonADFS->isChecked());
        QCOMPARE(Rows(dlg.cmbCFCard), (QStringList{P("a") + ": - Non ADFS Partition 0",
                                                   P("b") + ": - Non ADFS Partition 0", P("b") + ": - Partition 1"}));
        // Row 1 of the three is partition 0 of b, so gsRoot must end in ",0". The row index and
        // the partition number differ here, which shows that the one isn't used for the other.
        dlg.cmbCFCard->setCurrentIndex(1);
        Module1::gsRoot = "before";
        QTest::mouseClick(dlg.mnuOK, Qt::LeftButton);
        QVERIFY(Module1::gCFPick);
        QCOMPARE(QString::fromStdString(Module1::gsRoot), P("b") + ",0");
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        // Ok only records the choice in gsRoot and gCFPick; the dialog leaves no disc open behind
        // it.
        QVERIFY(!Module1::DiscImg->IsOpen());
    }

    void selectRescanWithoutADFSHidesTheListAgain() {
        CardFile a(dir->path() / "a", 4 * kMiB);
        Candidates cards({a.path()});
        frmCF dlg;
        dlg.show();
        QVERIFY(dlg.cmbCFCard->isHidden());
        dlg.chkNonADFS->click();
        QVERIFY(!dlg.cmbCFCard->isHidden());
        QCOMPARE(dlg.lblCFCard->text(), QString("Please Select CF Card"));
        // The second click scans again without the unmarked partition, so the list is empty and
        // hidden once more, while the label keeps the text it got from the first click.
        dlg.chkNonADFS->click();
        QVERIFY(dlg.cmbCFCard->isHidden());
        QCOMPARE(dlg.lblCFCard->text(), QString("Please Select CF Card"));
    }

    // The card is marked, so there is a row that could be picked, and gsRoot still has to keep its
    // earlier value.
    void selectCancelPicksNothing() {
        CardFile a(dir->path() / "a", 4 * kMiB);
        a.MarkADFS(0);
        Candidates cards({a.path()});
        frmCF dlg;
        dlg.show();
        Module1::gsRoot = "kept";
        QTest::mouseClick(dlg.mnuCancel, Qt::LeftButton);
        QVERIFY(!Module1::gCFPick);
        QCOMPARE(QString::fromStdString(Module1::gsRoot), QString("kept"));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void formatDialogAsItOpens() {
        Candidates none({dir->path() / "missing"});
        frmFormatCF dlg;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QString("Format CF Card"));
        QCOMPARE(dlg.lblCFCard->text(), QString("No CF Card Detected"));
        QVERIFY(dlg.cmbCFCard->isHidden());
        QCOMPARE(Rows(dlg.cmbCapacity), (QStringList{"1MB", "2MB", "4MB", "8MB", "16MB", "32MB", "64MB", "128MB",
                                                     "256MB", "512MB"}));
        QCOMPARE(dlg.cmbCapacity->currentText(), QString("1MB"));
        QVERIFY(dlg.chkQuick->isChecked());
        QCOMPARE(dlg.chkQuick->text(), QString("Quick Format"));
        QCOMPARE(dlg.lblFormat->text(), QString());
        QCOMPARE(dlg.lblFormat->font().pointSize(), 12);
        QCOMPARE(dlg.pb1->value(), 0);
        QCOMPARE(dlg.btnOK->text(), QString("Ok"));
        QCOMPARE(dlg.btnCancel->text(), QString("Cancel"));
        QCOMPARE(dlg.btnAbort->text(), QString("Abort"));
        QVERIFY(dlg.btnAbort->isHidden());
        // With no card listed, Ok closes the dialog with nothing picked, as it does in the
        // selection dialog.
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        QVERIFY(!Module1::gCFPick);
        QVERIFY(dlg.isHidden());
    }

    void formatQuickWithOk() {
        CardFile a(dir->path() / "a", 4 * kMiB);
        Candidates cards({a.path()});
        frmFormatCF dlg;
        dlg.show();
        // The card carries no mark, so it appears in the list only once unmarked partitions are
        // included.
        dlg.chkNonADFS->click();
        dlg.cmbCapacity->setCurrentIndex(1);  // 2MB
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        QVERIFY(Module1::gCFPick);
        QCOMPARE(QString::fromStdString(Module1::gsRoot), P("a") + ",0");
        QVERIFY(dlg.isHidden());
        // A quick format finishes without processing events even once, unlike the full format
        // below.
        QCOMPARE(pump.count, 0);
        // The disc size in sectors, low byte first: 0 + 32 * 256 = 8192 sectors of 256 bytes,
        // which is the 2MB chosen.
        QCOMPARE(a.ReadDisc(0, 252, 3), (Bytes{0, 32, 0}));
        QVERIFY(testsupport::CheckCatalogue(a.ReadDisc(0, 0, 8192 * 256)).empty());
    }

    void formatCancel() {
        CardFile a(dir->path() / "a", 4 * kMiB);
        a.MarkADFS(0);
        Candidates cards({a.path()});
        frmFormatCF dlg;
        dlg.show();
        QTest::mouseClick(dlg.btnCancel, Qt::LeftButton);
        QVERIFY(!Module1::gCFPick);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        // Byte 513 is the second byte of sector 2, where the root directory has its "Hugo" marker.
        // Finding it intact shows that Cancel wrote nothing over it.
        QCOMPARE(a.ReadDisc(0, 513, 4), (Bytes{'H', 'u', 'g', 'o'}));
    }

    void formatFullAbortedAtTheFirstReport_data() {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Abort button") << false;
        QTest::newRow("close box") << true;
    }
    void formatFullAbortedAtTheFirstReport() {
        QFETCH(bool, closeBox);
        CardFile a(dir->path() / "a", 4 * kMiB);
        // The non-zero filling tells sectors the format has cleared from sectors it hasn't
        // reached.
        a.Fill(0, 3 * kMiB, 0xAA);
        a.MarkADFS(0);
        Candidates cards({a.path()});
        frmFormatCF dlg;
        dlg.show();
        dlg.chkQuick->setChecked(false);
        // A failing check inside the step returns from the lambda only, before the abort is
        // requested. This flag tells the test that the step ran at all.
        bool checked = false;
        pump.step = [&](int n) {
            if (n != 1) return;
            checked = true;
            QVERIFY(dlg.Formatting());
            QVERIFY(!dlg.btnAbort->isHidden());
            QVERIFY(dlg.btnOK->isHidden() && dlg.btnCancel->isHidden());
            QVERIFY(!dlg.cmbCFCard->isEnabled() && !dlg.chkNonADFS->isEnabled());
            QVERIFY(!dlg.cmbCapacity->isEnabled() && !dlg.chkQuick->isEnabled());
            // The capacity is left at 1MB, which is 4096 sectors of 256 bytes.
            QCOMPARE(dlg.lblFormat->text(), QString("Formatting Sectors 0 Of 4096"));
            if (closeBox) {
                // While a format runs, closing the window only asks for an abort. The dialog stays
                // visible until the format has unwound, and is hidden when the click on Ok
                // returns.
                dlg.close();
                QVERIFY(dlg.isVisible());
            } else {
                QTest::mouseClick(dlg.btnAbort, Qt::LeftButton);
            }
        };
        // The whole format runs inside this click, so the step above is called before it returns.
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        QVERIFY(checked);
        // One call means that the format stopped without reporting again after the abort.
        QCOMPARE(pump.count, 1);
        QVERIFY(!Module1::gCFPick);
        QVERIFY(dlg.isHidden());
        QVERIFY(!Module1::DiscImg->IsOpen());
        // The first 64 card sectors of 512 bytes are cleared, the mark among them, and the next
        // one still holds the filling: the abort stops the work early but doesn't undo it.
        QCOMPARE(a.Read(0, 64 * 512), Bytes(64 * 512, 0));
        QCOMPARE(a.Read(64 * 512, 512), Bytes(512, 0xAA));
    }

    void formatFullToItsEnd() {
        CardFile a(dir->path() / "a", 4 * kMiB);
        a.MarkADFS(0);
        Candidates cards({a.path()});
        frmFormatCF dlg;
        dlg.show();
        dlg.chkQuick->setChecked(false);
        QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
        // Progress is reported every 256 sectors, from 0 to 3840, which makes 16 reports for 4096
        // sectors.
        QCOMPARE(pump.count, 16);
        QVERIFY(Module1::gCFPick);
        QCOMPARE(dlg.lblFormat->text(), QString("Formatting Sectors 3840 Of 4096"));
        // The last report comes before the last 256 sectors: 3840 of 4096 is 93.75 percent, shown
        // as 94. The bar isn't moved to 100 at the end.
        QCOMPARE(dlg.pb1->value(), 94);
        QVERIFY(testsupport::CheckCatalogue(a.ReadDisc(0, 0, 4096 * 256)).empty());
    }

    // The backup's save dialog: a name typed without an extension is saved as
    // a hard-disc image (".dat"), and an existing file of that name is asked about.
    void backupTypedWithoutAnExtensionGetsDat_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<bool>("existed");
        QTest::newRow("no extension") << "backup" << "backup.dat" << false;
        QTest::newRow("own extension") << "backup.img" << "backup.img" << false;
        QTest::newRow("existing file replaced") << "old" << "old.dat" << true;
    }
    void backupTypedWithoutAnExtensionGetsDat() {
        QFETCH(QString, typed);
        QFETCH(QString, chosen);
        QFETCH(bool, existed);
        // The file object closes at the end of this block, so an empty file of the final name is
        // on disk before the dialog opens.
        if (existed) {
            QFile old(P(chosen.toUtf8().constData()));
            QVERIFY(old.open(QIODevice::WriteOnly));
        }
        QString proposed, asked;
        QStringList filters;
        // Has to be set up before ChooseBackupFile, which doesn't return until its modal dialog is
        // finished. The lambda reads the proposed name and the filters while that dialog is open.
        testsupport::WhenSaveDialog(
            [&](QFileDialog* dialog) {
                proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
                filters = dialog->nameFilters();
            },
            P(typed.toUtf8().constData()), existed, asked);
        cf::ui::QtCardDialogs dialogs(nullptr);
        const auto file = dialogs.ChooseBackupFile("NewDisc.adl");
        QVERIFY(file);
        QCOMPARE(QString::fromStdString(file->string()), P(chosen.toUtf8().constData()));
        QCOMPARE(proposed, QStringLiteral("NewDisc.adl"));
        QCOMPARE(filters, QStringList{QStringLiteral("Any (*)")});
        // Works both ways: a new name must raise no question, and typing "old" must raise one
        // about "old.dat". The extension is thus added before the check for an existing file.
        QCOMPARE(asked.startsWith(chosen + QStringLiteral(" already exists")), existed);
    }
};

SECTROVE_QTEST_MAIN(CardDialogsTest)
#include "card_dialogs_test.moc"
