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
#include <functional>

#include "browser/ui/qt_disc_dialogs.h"
#include "browser/ui/qt_host.h"
#include "disc/module1.h"

namespace {

// Runs `act` on the question box once it is shown, and records what it showed.
struct Driver {
    QStringList buttons;
    QString text, title;
    void Arm(std::function<void(QMessageBox*)> act) {
        QTimer::singleShot(0, [this, act] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            text = box->text();
            title = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                if (b->isVisible()) buttons << b->text().remove(QLatin1Char('&'));
            act(box);
        });
    }
};

}  // namespace

class QtHostTest : public QObject {
    Q_OBJECT

private slots:
    void theSaveQuestionAnswers_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("Yes") << 0 << int(host::Answer::Yes);
        QTest::newRow("No") << 1 << int(host::Answer::No);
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
        QCOMPARE(int(boxes.AskYesNoOrCancel("Save your changes now ?", "Changes will be lost")), answer);
        QCOMPARE(d.text, QStringLiteral("Save your changes now ?"));
        QCOMPARE(d.title, QStringLiteral("Changes will be lost"));
        QCOMPARE(d.buttons.size(), 2);
        QVERIFY(d.buttons.contains(QStringLiteral("Yes")) && d.buttons.contains(QStringLiteral("No")));
    }

    void aPlainQuestionTakesEscapeAsNo() {
        browser::ui::QtMessageBoxes boxes;
        Driver d;
        d.Arm([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
        QVERIFY(!boxes.AskYesNo("Delete Locked File ?", ""));
        QCOMPARE(d.text, QStringLiteral("Delete Locked File ?"));
        d = {};
        d.Arm([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QVERIFY(boxes.AskYesNo("Abort Operation In Progress : Save Image", ""));
    }

    void theDiscDialogsOfferAllFilesAndStartInTheImagesFolder() {
        Module1::ResetAll();
        Module1::Init();
        QTemporaryDir dir;
        const QString folder = dir.path() + QStringLiteral("/images");
        QVERIFY(QDir().mkpath(folder));
        Module1::gsFile = std::filesystem::path(QFile::encodeName(folder).toStdString()) / "disc.adl";
        QWidget parent;
        browser::ui::QtDiscDialogs dialogs(&parent);
        QStringList filters;
        QString startedIn, proposed;
        auto arm = [&](std::function<void(QFileDialog*)> act) {
            QTimer::singleShot(0, [&, act] {
                auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                if (!d) return;
                filters = d->nameFilters();
                startedIn = d->directory().absolutePath();
                proposed = d->selectedFiles().value(0);
                act(d);
            });
        };
        const QStringList both{QStringLiteral("Disc Images (*.adf *.adl *.dat *.ADF *.ADL *.DAT)"),
                               QStringLiteral("All Files (*)")};

        arm([](QFileDialog* d) { d->reject(); });
        QVERIFY(!dialogs.ChooseImageToOpen());
        QCOMPARE(filters, both);
        QCOMPARE(startedIn, folder);

        arm([](QFileDialog* d) { d->reject(); });
        QVERIFY(!dialogs.ChooseSaveFile("disc.adl"));
        QCOMPARE(filters, both);
        QCOMPARE(startedIn, folder);
        QCOMPARE(proposed, folder + QStringLiteral("/disc.adl"));

        // A file of any name can be chosen.
        QFile other(folder + QStringLiteral("/DISC.IMG"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        arm([&](QFileDialog* d) {
            d->selectNameFilter(both[1]);
            d->selectFile(other.fileName());
            QMetaObject::invokeMethod(d, "accept");
        });
        const auto chosen = dialogs.ChooseImageToOpen();
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(chosen->string()), other.fileName());
        Module1::ResetAll();
    }
};

QTEST_MAIN(QtHostTest)
#include "qt_host_test.moc"
