// Every dialog and small window is wide enough for its whole title: the title
// as a window manager draws it (the desktop font in bold) beside the title
// bar's buttons, with the default font and with a larger one.
#include <QApplication>
#include <QFontMetrics>
#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/about_box.h"
#include "app/ui/save_file_dialog.h"
#include "browser/ui/qt_host.h"
#include "cf/ui/frm_cf.h"
#include "cf/ui/frm_format_cf.h"
#include "commands/ui/dialogs.h"
#include "disc/disc_text.h"
#include "disc/my_disc_img.h"
#include "disc/ui/save_progress_window.h"
#include "journey_fixture.h"
#include "link/ui/frm_serial.h"
#include "link/ui/link_host.h"
#include "link/ui/program_window.h"
#include "listings/ui/frm_progress.h"
#include "screens/ui/frm_palette.h"
#include "support/ui/qtest_main.h"
#include "support/ui/when_modal.h"
#include "transfer/ui/frm_rx.h"
#include "viewer/ui/frm_find.h"

using namespace journeys;

namespace {

// Three title bar buttons of 24 pixels and 40 pixels of icon and margins: a
// modest allowance, so a window that passes leaves its title uncut on common
// desktops.
int Needed(const QString& title) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(title) + 3 * 24 + 40;
}

}  // namespace

class DialogTitlesTest : public QObject {
    Q_OBJECT

    void CheckAll() {
        Journey j;
        frmMain& w = j.Open();
        std::vector<std::function<QWidget*()>> makers = {
            [] { return new commands::ui::frmTitle(2); },
            [] { return new commands::ui::frmBoot; },
            [] { return new commands::ui::frmAddr; },
            [] { return new commands::ui::frmAttr; },
            [] { return new frmCF; },
            [] { return new frmFormatCF; },
            [&w] { return new frmSerial(w.Link().Commands()); },
            [] { return new frmFirst; },
            [] { return new frmFormat; },
            [] { return new frmProgress; },
            [] { return new frmRX; },
            [] { return new frmFind; },
            [] { return new frmPalette; },
            [] { return new frmAbout; },
        };
        for (const auto& make : makers) {
            std::unique_ptr<QWidget> window(make());
            window->show();
            Check(window.get());
        }
        // The save progress window, one at a time.
        frmSave1* save = frmSave1::Instance();
        Check(save);
        save->Finish();
        CheckMessageBoxes();
    }

    // The message boxes, with the titles they are shown with, each measured
    // while it is up; then answered with its first button.
    void CheckMessageBoxes() {
        browser::ui::QtMessageBoxes boxes;
        QTemporaryDir dir;
        {
            QFile existing(dir.filePath("master.png"));
            QVERIFY(existing.open(QIODevice::WriteOnly));
        }
        const std::vector<std::function<void()>> asks = {
            [&] { boxes.AskYesNoOrCancel("Save your changes now ?", "Changes will be lost"); },
            [&] { boxes.AskYesNo("Abort Operation In Progress : Save Image", "Sectrove"); },
            [&] { boxes.Show("Cannot Open Disc Image : x", "Sectrove"); },
            // No title of their own: the window manager shows the program's name.
            [&] { boxes.Show("ABC Already Exists", ""); },
            [&] { boxes.Show("Directory Full", ""); },
            [&] { boxes.AskYesNo("Delete ?", ""); },
            [&] { boxes.AskYesNoOrCancel("Save ?", ""); },
            [&] {
                // The question before a save replaces the file its name was completed to.
                WhenModal([&](QWidget* w) {
                    auto* dialog = qobject_cast<QFileDialog*>(w);
                    dialog->selectFile(dir.filePath("master"));
                    QMetaObject::invokeMethod(dialog, "accept");
                });
                app::ui::AskSaveFileName(nullptr, QStringLiteral("Save Disc Image"), QString(),
                                         {{QStringLiteral("PNG Images (*.png)"), QStringLiteral(".png")}});
            },
        };
        for (const auto& ask : asks) {
            QStringList measured;
            bool wideEnough = false;
            WhenModal([&](QWidget* w) {
                if (qobject_cast<QFileDialog*>(w)) return;  // answered by the ask itself
                const QString title = ShownTitle(w);
                measured << w->metaObject()->className() << title << QString::number(w->width())
                         << QString::number(Needed(title));
                wideEnough = w->width() >= Needed(title);
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    QAbstractButton* button = box->button(QMessageBox::Yes);
                    (button ? button : box->buttons().first())->click();
                }
            }, true);
            ask();
            QVERIFY2(!measured.isEmpty(), "no message box");
            QVERIFY2(wideEnough, qPrintable(measured.join(QStringLiteral(" "))));
        }
    }

    // Runs `answer` on the next modal window that is not `skip`ped (a file
    // dialog, when `skipFileDialogs`), once it is shown.
    static void WhenModal(std::function<void(QWidget*)> answer, bool skipFileDialogs = false) {
        testsupport::WhenModal(std::move(answer), testsupport::kModalTries,
                               [skipFileDialogs](QWidget* w) { return !skipFileDialogs || !qobject_cast<QFileDialog*>(w); });
    }

    // The title a window manager shows: a window without a title of its own
    // gets the program's name.
    static QString ShownTitle(const QWidget* w) {
        return w->windowTitle().isEmpty() ? QCoreApplication::applicationName() : w->windowTitle();
    }

    static void Check(QWidget* window) {
        const QString title = window->windowTitle();
        QVERIFY2(!title.isEmpty(), window->metaObject()->className());
        QVERIFY2(window->width() >= Needed(title),
                 qPrintable(QStringLiteral("%1 \"%2\": %3 < %4")
                                .arg(QString::fromLatin1(window->metaObject()->className()), title)
                                .arg(window->width())
                                .arg(Needed(title))));
    }

private slots:
    // The program's name, as the program sets it: the title of a box given none.
    void initTestCase() { QCoreApplication::setApplicationName(QStringLiteral("Sectrove")); }

    void defaultFont() { CheckAll(); }

    void largerFont() {
        const QFont before = QApplication::font();
        QFont larger = before;
        larger.setPointSizeF(before.pointSizeF() > 0 ? before.pointSizeF() * 1.5 : 15);
        QApplication::setFont(larger);
        CheckAll();
        QApplication::setFont(before);
    }
};

SECTROVE_QTEST_MAIN(DialogTitlesTest)
#include "dialog_titles_test.moc"
