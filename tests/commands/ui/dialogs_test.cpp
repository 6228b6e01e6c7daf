// The four dialogs offscreen: what they show when they open, valid input, each
// refusal, Cancel and the close box.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include "commands/ui/dialogs.h"
#include "commands_ui_support.h"
#include "disc/catalogue_readers.h"
#include "disc/image_files.h"
#include "support/ui/qtest_main.h"

using namespace commandstest;
using testsupport::ImageBuilder;

// Drives four dialogs directly, without exec(), against a small image that Show writes to a
// temporary file and opens in a main window. The title and boot dialogs change the opened image on
// OK, so their tests read the result back from the live bytes and watch gDirty. The address and
// attribute dialogs exchange values through the Module1 globals instead: a test fills those before
// it constructs the dialog, and afterwards a_change tells whether the user accepted. The last test
// checks the layout of the line naming the affected rows.
class DialogsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<MainWindowFixture> f;

    // Clears gDirty once the disc is open, so that a later true value can only come from what the
    // test did with a dialog.
    void Show(const ImageBuilder& img) {
        frmMain& w = f->Make();
        const auto path = f->Temp("disc.adl");
        testsupport::WriteImageFile(path, img.Bytes(), testsupport::ImageFileKind::AdlInterleaved);
        QVERIFY(w.OpenDisc(path));
        Module1::gDirty = false;
    }
    static std::uint8_t Byte(std::int64_t o) { return Module1::DiscImg->Data(o); }

private slots:
    // Qt Test calls init before and cleanup after each test function, so each starts with its own
    // window and its own record of shown messages.
    void init() { f = std::make_unique<MainWindowFixture>(); }
    void cleanup() { f.reset(); }

    void title_ok_stores_the_text_and_refusals_close_the_dialog_all_the_same() {
        ImageBuilder img(2560);
        img.SetTitle("$", "Old Title");
        Show(img);
        {
            commands::ui::frmTitle d(2);
            QCOMPARE(d.windowTitle(), QStringLiteral("Set Directory Title"));
            QCOMPARE(d.txtTitle->text(), QStringLiteral("Old Title"));
            // Position 9 is the length of "Old Title": the cursor waits at the end with nothing
            // selected, so typing appends to the title instead of replacing it.
            QCOMPARE(d.txtTitle->cursorPosition(), 9);
            QVERIFY(!d.txtTitle->hasSelectedText());
            QCOMPARE(d.cmdOK->text(), QStringLiteral("OK"));
            QVERIFY(d.cmdOK->isDefault());
            // The text is cut to 19 characters first and loses its leading spaces second: two
            // spaces plus "A title longer th" make 19, which leaves 17. Trimming first would have
            // kept "A title longer than".
            d.txtTitle->setText(QStringLiteral("  A title longer than nineteen"));
            d.cmdOK->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        QCOMPARE(QString::fromStdString(Module2::GetTitle(2)), QStringLiteral("A title longer th"));
        QVERIFY(Module1::gDirty);
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());

        // The accepted title set the flag, so it is cleared again to show that neither the refusal
        // nor the cancels below set it.
        Module1::gDirty = false;
        {
            commands::ui::frmTitle d(2);
            d.txtTitle->setText(QStringLiteral("A.B"));
            d.cmdOK->click();
            QVERIFY(!d.isVisible());
        }
        QCOMPARE(f->messages.shown.back(), std::string("Title A.B Contains Illegal Characters"));
        QCOMPARE(QString::fromStdString(Module2::GetTitle(2)), QStringLiteral("A title longer th"));
        QVERIFY(!Module1::gDirty);

        for (bool escape : {false, true}) {
            commands::ui::frmTitle d(2);
            d.txtTitle->setText(QStringLiteral("Other"));
            d.show();
            if (escape) QTest::keyClick(&d, Qt::Key_Escape);
            else d.cmdCancel->click();
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }
        QVERIFY(!Module1::gDirty);
        // The one message is the refusal of A.B; the title that was cut short and both cancels
        // showed none.
        QCOMPARE(f->messages.shown.size(), std::size_t(1));
    }

    void boot_shows_two_bits_and_ok_writes_the_option_and_checksum() {
        ImageBuilder img(2560);
        // Only the low two bits choose the button: 7 & 3 is 3, which is Exec. Cancel must leave
        // the whole byte at 7, not reduce it to 3.
        img.SetBootOption(7);
        Show(img);
        {
            commands::ui::frmBoot d;
            QCOMPARE(d.windowTitle(), QStringLiteral("Set Boot Attributes"));
            QVERIFY(d.optExec->isChecked());
            QVERIFY(!d.optOff->isChecked() && !d.optLoad->isChecked() && !d.optRun->isChecked());
            d.cmdCancel->click();
        }
        QCOMPARE(Byte(509), std::uint8_t(7));
        QVERIFY(!Module1::gDirty);
        {
            commands::ui::frmBoot d;
            d.optRun->click();
            d.cmdOK->click();
        }
        QCOMPARE(Byte(509), std::uint8_t(2));
        QVERIFY(Module1::gDirty);
        QVERIFY(testsupport::CheckCatalogue(Live()).empty());
        // 4 has its low two bits clear, so a newly constructed dialog shows Off although the byte
        // is not zero.
        Module1::DiscImg->SetData(509, 4);
        commands::ui::frmBoot d;
        QVERIFY(d.optOff->isChecked());
    }

    void addresses_are_checked_on_ok_and_the_dialog_stays_open_after_a_refusal() {
        Show(ImageBuilder(2560));
        // Set before the dialog is constructed, because it takes its starting text from these
        // globals.
        Module1::a_load = "00001900";
        Module1::a_exec = "00008023";
        commands::ui::frmAddr d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Set File Addresses"));
        QCOMPARE(d.StaticText1->text(), QStringLiteral("Load Address"));
        QCOMPARE(d.StaticText2->text(), QStringLiteral("Exec Address"));
        QCOMPARE(d.cmdOK->text(), QStringLiteral("Ok"));
        QCOMPARE(d.txtLoad->text(), QStringLiteral("00001900"));
        QCOMPARE(d.txtExec->text(), QStringLiteral("00008023"));
        d.show();
        // Each pair has one wrong field, matched by index with its message: an empty load address,
        // nine digits where eight is the limit, a leading space that is refused rather than
        // trimmed, and a letter beyond F.
        const std::vector<std::pair<QString, QString>> bad{{"", "1"}, {"1", "123456789"}, {" 1234", "0"}, {"0", "G"}};
        const std::vector<std::string> msgs{"Load Address Is Wrong Length", "Exec Address Is Wrong Length",
                                            "Load Address Contains Illegal Characters",
                                            "Exec Address Contains Illegal Characters"};
        for (std::size_t i = 0; i < bad.size(); ++i) {
            d.txtLoad->setText(bad[i].first);
            d.txtExec->setText(bad[i].second);
            d.cmdOK->click();
            QVERIFY(d.isVisible());
            QCOMPARE(f->messages.shown.back(), msgs[i]);
            QVERIFY(!Module1::a_change);
        }
        // Accepted text is normalised on its way to the globals: letters become upper case and
        // short values are padded with zeros to eight digits, so 1900 comes back as 00001900.
        d.txtLoad->setText(QStringLiteral("ffff1900"));
        d.txtExec->setText(QStringLiteral("1900"));
        d.cmdOK->click();
        QVERIFY(!d.isVisible());
        QVERIFY(Module1::a_change);
        QCOMPARE(Module1::a_load, std::string("FFFF1900"));
        QCOMPARE(Module1::a_exec, std::string("00001900"));

        // a_change is still true from the OK above, so finding it false after the close box proves
        // that this second dialog reset it.
        commands::ui::frmAddr again;
        again.show();
        again.close();  // the close box
        QVERIFY(!Module1::a_change);
    }

    void attributes_preset_from_the_globals_and_ok_hands_them_back() {
        Show(ImageBuilder(2560));
        Module1::a_read = true;
        Module1::a_write = false;
        Module1::a_locked = true;
        commands::ui::frmAttr d;
        QCOMPARE(d.windowTitle(), QStringLiteral("Set File Attributes"));
        QVERIFY(d.chkRead->isChecked() && !d.chkWrite->isChecked() && d.chkLocked->isChecked());
        QCOMPARE(d.chkLocked->text(), QStringLiteral("Locked"));
        // Write goes from off to on and Locked from on to off, while Read is left alone and must
        // come back as it was preset.
        d.chkWrite->click();
        d.chkLocked->click();
        d.cmdOK->click();
        QVERIFY(Module1::a_change);
        QVERIFY(Module1::a_read && Module1::a_write && !Module1::a_locked);
        commands::ui::frmAttr cancel;
        cancel.show();
        QTest::keyClick(&cancel, Qt::Key_Escape);
        QVERIFY(!Module1::a_change);
    }

    // The rows a dialog names show whole, as plain text, above its fields,
    // however many there are; with none named the dialog shows no line for them.
    void the_rows_a_dialog_will_change_show_whole_as_text() {
        Show(ImageBuilder(2560));
        // The long text carries markup on purpose: it must appear literally, and it needs enough
        // room to test wrapping. The empty string covers a dialog with no rows named.
        const QString many = QStringLiteral("12 Files : <b>Castle</b>, Chardes, Cloud, Dragon, Eagle, Falcon And 6 More");
        for (const QString& rows : {QStringLiteral("Castle"), many, QString()}) {
            std::unique_ptr<QDialog> dialogs[] = {std::make_unique<commands::ui::frmAddr>(nullptr, rows),
                                                  std::make_unique<commands::ui::frmAttr>(nullptr, rows)};
            for (const auto& d : dialogs) {
                d->show();
                // Geometry is only meaningful once the window has been shown and laid out, so the
                // measurements below wait for that.
                QVERIFY(QTest::qWaitForWindowExposed(d.get()));
                auto* label = d->findChild<QLabel*>(QStringLiteral("lblRows"));
                QVERIFY(label);
                QCOMPARE(label->isVisible(), !rows.isEmpty());
                if (rows.isEmpty()) continue;
                QCOMPARE(label->text(), rows);
                QCOMPARE(label->textFormat(), Qt::PlainText);
                // The height the text needs at the label's actual width must fit the height it was
                // given; otherwise the last wrapped lines would be cut off.
                QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(rows));
                QVERIFY(d->rect().contains(label->geometry()));
                // A tall label must push the buttons down, neither covering them nor forcing them
                // outside the dialog.
                for (QPushButton* b : d->findChildren<QPushButton*>()) {
                    QVERIFY(d->rect().contains(b->geometry()));
                    QVERIFY(!b->geometry().intersects(label->geometry()));
                }
                d->close();
            }
        }
    }
};

// The Q_OBJECT class is declared in a source file, so its moc output has to be included below the
// declaration.
SECTROVE_QTEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
