// Every dialog and small window is wide enough for its whole title: the title
// as a window manager draws it (the desktop font in bold) beside the title
// bar's buttons, with the default font and with a larger one.
#include <QApplication>
#include <QFontMetrics>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/about_box.h"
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

QTEST_MAIN(DialogTitlesTest)
#include "dialog_titles_test.moc"
