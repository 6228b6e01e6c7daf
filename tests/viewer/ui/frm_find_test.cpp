/*
 * Exercises the Find dialog, which takes its initial text from Module1::gStr and writes it back
 * only on OK. Ask opens the dialog and returns whether it was accepted; a runner set beforehand
 * plays the user by typing and clicking. The text cases build on each other, since each one starts
 * from the gStr the last one left.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "disc/module1.h"
#include "support/fake_host.h"
#include "support/ui/qtest_main.h"
#include "viewer/ui/frm_find.h"

class FrmFindTest : public QObject {
    Q_OBJECT
private slots:
    void init() { host = std::make_unique<FakeHost>(); }
    // The runner is static and would otherwise answer the next test's dialog.
    void cleanup() {
        frmFind::SetRunner(nullptr);
        host.reset();
    }

    void opensWithTheSearchTextSelected() {
        Module1::gStr = "HIMEM";
        Module1::gDoFind = true;
        frmFind d;
        QCOMPARE(d.windowTitle(), QString("Find"));
        QCOMPARE(d.StaticText1->text(), QString("Find :"));
        QCOMPARE(d.txtFind->text(), QString("HIMEM"));
        QCOMPARE(d.txtFind->selectedText(), QString("HIMEM"));
        // Opening the dialog takes back the request flag set above.
        QVERIFY(!Module1::gDoFind);
        QVERIFY(d.cmdOK->isDefault());
        QCOMPARE(d.cmdOK->text(), QString("OK"));
        QCOMPARE(d.cmdCancel->text(), QString("Cancel"));
        QVERIFY(d.width() >= 300 && d.height() >= 100);
        d.show();
        QVERIFY(d.cmdCancel->x() < d.cmdOK->x());
    }

    void okStoresTheTextCancelKeepsIt() {
        Module1::gStr = "OLD";
        frmFind::SetRunner([](frmFind& d) {
            QTest::keyClicks(d.txtFind, "new");  // typing replaces the selected text
            d.cmdOK->click();
        });
        QVERIFY(frmFind::Ask(nullptr));
        QCOMPARE(Module1::gStr, std::string("new"));

        frmFind::SetRunner([](frmFind& d) {
            d.txtFind->setText("other");
            d.cmdCancel->click();
        });
        QVERIFY(!frmFind::Ask(nullptr));
        QCOMPARE(Module1::gStr, std::string("new"));

        frmFind::SetRunner([](frmFind& d) {
            d.txtFind->setText("x");
            d.reject();  // the close box
        });
        QVERIFY(!frmFind::Ask(nullptr));
        QCOMPARE(Module1::gStr, std::string("new"));

        frmFind::SetRunner([](frmFind& d) {
            // Shown first because QDialog hands Return only to a default button that is visible.
            d.show();
            d.txtFind->clear();
            QTest::keyClick(d.txtFind, Qt::Key_Return);  // Return is OK
        });
        QVERIFY(frmFind::Ask(nullptr));
        // An empty text is accepted and replaces "new"; only Cancel and closing keep the old one.
        QCOMPARE(Module1::gStr, std::string(""));
    }

private:
    std::unique_ptr<FakeHost> host;
};

SECTROVE_QTEST_MAIN(FrmFindTest)
#include "frm_find_test.moc"
