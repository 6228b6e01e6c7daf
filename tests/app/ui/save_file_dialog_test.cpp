// The save dialog of every "save to a file" command: the chosen file type's
// extension added to a name typed without one, and the question before the
// file that name then points at is replaced.
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/ui/save_file_dialog.h"
#include "support/ui/qtest_main.h"
#include "support/ui/when_modal.h"

namespace {

// The first type is the one in force when a case selects no filter. An empty extension, as for All
// Files, means that nothing is added to the typed name.
const QList<app::ui::SaveFileType> kPictures{{QStringLiteral("PNG Images (*.png *.PNG)"), QStringLiteral(".png")},
                                             {QStringLiteral("All Files (*)"), QString()}};

using testsupport::WhenModal;

// Builds an answer for WhenModal that types a path into the file dialog and accepts it. Path and
// filter are captured by value because the answer runs later, when the caller's temporaries are
// gone.
std::function<void(QWidget*)> Type(const QString& path, const QString& filter = QString()) {
    return [path, filter](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        dialog->selectFile(path);
        // QFileDialog's accept is protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

}  // namespace

// The table tests the naming rule as a plain function; the other cases run the real dialog.
// AskSaveFileName blocks until its dialog closes, so each answer has to be queued with WhenModal
// before the call it is meant for.
class SaveFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void withExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("filter");
        QTest::newRow("none") << "/tmp/master" << ".png" << "/tmp/master.png" << QString();
        // Only the last part of the path counts: the dot in the folder a.b does not make master a
        // name with an extension.
        QTest::newRow("dotted folder") << "/tmp/a.b/master" << ".png" << "/tmp/a.b/master.png" << QString();
        QTest::newRow("own extension") << "/tmp/master.PNG" << ".png" << "/tmp/master.PNG" << QString();
        // Without a dot at the end, an extension the user typed is kept even if it belongs to
        // another type. With one, as in trail.adf. further down, the type's extension is added
        // unless the name already carries one of the type's own.
        QTest::newRow("another extension") << "/tmp/notes.doc" << ".txt" << "/tmp/notes.doc" << QString();
        // A leading dot marks a hidden file and does not start an extension, so .notes still gets
        // .txt.
        QTest::newRow("hidden file") << "/tmp/.notes" << ".txt" << "/tmp/.notes.txt" << QString();
        QTest::newRow("no extension to add") << "/tmp/compacted" << "" << "/tmp/compacted" << QString();
        QTest::newRow("ending in a dot") << "/tmp/trail." << ".adl" << "/tmp/trail.adl" << QString();
        QTest::newRow("ending in two dots") << "/tmp/trail.." << ".adl" << "/tmp/trail.adl" << QString();
        // The dot at the end is dropped and .txt added, so the .2 inside does not pass for an
        // extension the user chose.
        QTest::newRow("a dot inside, one at the end") << "/tmp/v1.2." << ".txt" << "/tmp/v1.2.txt" << QString();
        // With no extension to add, even the closing dot stays as typed.
        QTest::newRow("ending in a dot, nothing to add") << "/tmp/trail." << "" << "/tmp/trail." << QString();
        QTest::newRow("the type's extension, then a dot") << "/tmp/trail.adl." << ".adl" << "/tmp/trail.adl" << QString();
        // The closing dots go, the match ignores case, and the capitals the user typed are kept.
        QTest::newRow("the type's extension in capitals, then dots") << "/tmp/trail.ADL.." << ".adl" << "/tmp/trail.ADL" << QString();
        QTest::newRow("another type's extension, then a dot") << "/tmp/trail.adf." << ".adl" << "/tmp/trail.adf.adl" << QString();
        QTest::newRow("only the extension, then a dot") << "/tmp/.adl." << ".adl" << "/tmp/.adl.adl" << QString();
        // The type's filter lists the extensions of its own, any of which a
        // name may keep before its dots.
        const QString discs = QStringLiteral("Disc Images (*.adf *.adl *.dat *.ADF *.ADL *.DAT)");
        QTest::newRow("another of the filter's extensions, then a dot")
            << "/tmp/game.adf." << ".adl" << "/tmp/game.adf" << discs;
        QTest::newRow("a third, in capitals, then dots") << "/tmp/hd.DAT.." << ".adl" << "/tmp/hd.DAT" << discs;
        // Without its dot at the end the name is just .adf, a hidden file with no extension, so
        // .adl is added although the filter lists .adf.
        QTest::newRow("the filter's extension alone, then a dot") << "/tmp/.adf." << ".adl" << "/tmp/.adf.adl" << discs;
        QTest::newRow("no extension of the filter, then a dot") << "/tmp/game.bin." << ".adl" << "/tmp/game.bin.adl" << discs;
        QTest::newRow("ending in a dot, with the filter") << "/tmp/trail." << ".adl" << "/tmp/trail.adl" << discs;
    }
    void withExtension() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, result);
        QFETCH(QString, filter);
        QCOMPARE(app::ui::WithExtension(name, extension, filter), result);
    }

    // A picture typed as "master": saved as "master.png"; with "All Files"
    // chosen the name stays as typed.
    void theChosenTypesExtensionIsAdded() {
        QTemporaryDir dir;
        // The folder is empty, so no question about replacing a file comes up and one answer per
        // call is enough.
        WhenModal(Type(dir.filePath("master")));
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures),
                 std::optional<QString>(dir.filePath("master.png")));
        WhenModal(Type(dir.filePath("master"), QStringLiteral("All Files (*)")));
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures),
                 std::optional<QString>(dir.filePath("master")));
        WhenModal(Type(dir.filePath("trail.")));
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures),
                 std::optional<QString>(dir.filePath("trail.png")));
        WhenModal(Type(dir.filePath("notes")));
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("output.txt"), app::ui::TextFileTypes()),
                 std::optional<QString>(dir.filePath("notes.txt")));
    }

    // Through the dialog: a name ending in a dot after another of the chosen
    // type's own extensions keeps that extension.
    void aDotAfterAnotherOfTheTypesExtensionsKeepsIt() {
        QTemporaryDir dir;
        const QList<app::ui::SaveFileType> discs{
            {QStringLiteral("Disc Images (*.adf *.adl *.dat *.ADF *.ADL *.DAT)"), QStringLiteral(".adl")},
            {QStringLiteral("All Files (*)"), QString()}};
        // The type adds .adl, but its filter also lists .adf. Going by the added extension alone
        // would give game.adf.adl.
        WhenModal(Type(dir.filePath("game.adf.")));
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("NewDisc.adl"), discs),
                 std::optional<QString>(dir.filePath("game.adf")));
        WhenModal(Type(dir.filePath("trail.")));
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("NewDisc.adl"), discs),
                 std::optional<QString>(dir.filePath("trail.adl")));
    }

    // "master.png" exists: typing "master" asks before replacing it. No shows
    // the dialog again; Yes takes the name.
    void replacingTheFileTheNamePointsAtIsAsked() {
        QTemporaryDir dir;
        {
            // Leaving the block closes the empty file. The name typed later is master, which does
            // not exist, so the question has to be based on the name after .png was added.
            QFile existing(dir.filePath("master.png"));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        QStringList questions;
        // The returned answer notes the question's text and clicks the real button. The button is
        // copied into it, while the list is shared by reference so that both rounds add to it.
        auto answerWith = [&questions](QMessageBox::StandardButton button) {
            return [&questions, button](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                QVERIFY(box);
                questions << box->text();
                QTest::mouseClick(box->button(button), Qt::LeftButton);
            };
        };
        int dialogs = 0;
        // Typed, asked, No; the dialog again, cancelled.
        WhenModal([&](QWidget* w) {
            ++dialogs;
            Type(dir.filePath("master"))(w);
            // The answer for the next window is queued inside the answer to the current one.
            // Accepting only ends the dialog's event loop, so this runs before the question box
            // appears.
            WhenModal([&](QWidget* box) {
                answerWith(QMessageBox::No)(box);
                WhenModal([&](QWidget* again) {
                    ++dialogs;
                    qobject_cast<QDialog*>(again)->reject();
                });
            });
        });
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures), std::nullopt);
        // Only file dialogs are counted, not the question box: one before No and one after it.
        QCOMPARE(dialogs, 2);
        QCOMPARE(questions, QStringList{QStringLiteral("master.png already exists.\nDo you want to replace it?")});

        WhenModal([&](QWidget* w) {
            Type(dir.filePath("master"))(w);
            WhenModal(answerWith(QMessageBox::Yes));
        });
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures),
                 std::optional<QString>(dir.filePath("master.png")));
        // One more question than before, so Yes took the name without a further round.
        QCOMPARE(questions.size(), 2);
    }
};

int RunSaveFileDialogTest(int argc, char** argv) {
    // Type needs a QFileDialog whose widgets it can drive, which a dialog drawn by the platform
    // would not offer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    SaveFileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}
SECTROVE_QTEST_RUN(SaveFileDialogTest, RunSaveFileDialogTest)
#include "save_file_dialog_test.moc"
