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

const QList<app::ui::SaveFileType> kPictures{{QStringLiteral("PNG Images (*.png *.PNG)"), QStringLiteral(".png")},
                                             {QStringLiteral("All Files (*)"), QString()}};

using testsupport::WhenModal;

std::function<void(QWidget*)> Type(const QString& path, const QString& filter = QString()) {
    return [path, filter](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        if (!filter.isEmpty()) dialog->selectNameFilter(filter);
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

}  // namespace

class SaveFileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void withExtension_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("result");
        QTest::newRow("none") << "/tmp/master" << ".png" << "/tmp/master.png";
        QTest::newRow("dotted folder") << "/tmp/a.b/master" << ".png" << "/tmp/a.b/master.png";
        QTest::newRow("own extension") << "/tmp/master.PNG" << ".png" << "/tmp/master.PNG";
        QTest::newRow("another extension") << "/tmp/notes.doc" << ".txt" << "/tmp/notes.doc";
        QTest::newRow("hidden file") << "/tmp/.notes" << ".txt" << "/tmp/.notes.txt";
        QTest::newRow("no extension to add") << "/tmp/compacted" << "" << "/tmp/compacted";
        QTest::newRow("ending in a dot") << "/tmp/trail." << ".adl" << "/tmp/trail.adl";
        QTest::newRow("ending in two dots") << "/tmp/trail.." << ".adl" << "/tmp/trail.adl";
        QTest::newRow("a dot inside, one at the end") << "/tmp/v1.2." << ".txt" << "/tmp/v1.2.txt";
        QTest::newRow("ending in a dot, nothing to add") << "/tmp/trail." << "" << "/tmp/trail.";
        QTest::newRow("the type's extension, then a dot") << "/tmp/trail.adl." << ".adl" << "/tmp/trail.adl";
        QTest::newRow("the type's extension in capitals, then dots") << "/tmp/trail.ADL.." << ".adl" << "/tmp/trail.ADL";
        QTest::newRow("another type's extension, then a dot") << "/tmp/trail.adf." << ".adl" << "/tmp/trail.adf.adl";
        QTest::newRow("only the extension, then a dot") << "/tmp/.adl." << ".adl" << "/tmp/.adl.adl";
    }
    void withExtension() {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, result);
        QCOMPARE(app::ui::WithExtension(name, extension), result);
    }

    // A picture typed as "master": saved as "master.png"; with "All Files"
    // chosen the name stays as typed.
    void theChosenTypesExtensionIsAdded() {
        QTemporaryDir dir;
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

    // "master.png" exists: typing "master" asks before replacing it. No shows
    // the dialog again; Yes takes the name.
    void replacingTheFileTheNamePointsAtIsAsked() {
        QTemporaryDir dir;
        {
            QFile existing(dir.filePath("master.png"));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        QStringList questions;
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
            WhenModal([&](QWidget* box) {
                answerWith(QMessageBox::No)(box);
                WhenModal([&](QWidget* again) {
                    ++dialogs;
                    qobject_cast<QDialog*>(again)->reject();
                });
            });
        });
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures), std::nullopt);
        QCOMPARE(dialogs, 2);
        QCOMPARE(questions, QStringList{QStringLiteral("master.png already exists.\nDo you want to replace it?")});

        WhenModal([&](QWidget* w) {
            Type(dir.filePath("master"))(w);
            WhenModal(answerWith(QMessageBox::Yes));
        });
        QCOMPARE(app::ui::AskSaveFileName(nullptr, QString(), QStringLiteral("SCREEN.png"), kPictures),
                 std::optional<QString>(dir.filePath("master.png")));
        QCOMPARE(questions.size(), 2);
    }
};

int RunSaveFileDialogTest(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    QApplication app(argc, argv);
    SaveFileDialogTest test;
    return QTest::qExec(&test, argc, argv);
}
SECTROVE_QTEST_RUN(SaveFileDialogTest, RunSaveFileDialogTest)
#include "save_file_dialog_test.moc"
