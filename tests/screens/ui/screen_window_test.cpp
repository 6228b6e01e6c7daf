// The screen view window and the palette dialog, driven offscreen: swatches,
// mode buttons, Reset, the flash timer, the palette dialog's result, saving
// PNG files (read back by an independent decoder) and printing.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disc/module1.h"
#include "screens/ui/frm_mode.h"
#include "screens/ui/frm_palette.h"
#include "screens/ui/picture_canvas.h"
#include "screens_fixture.h"
#include "support/fake_host.h"
#include "support/temp_dir.h"
#include "support/ui/qtest_main.h"
#include "ui_fixture.h"

using namespace screenstest;
using screensuitest::FakePictureDialogs;

namespace {
// Splits 0xRRGGBB into its parts: 0xFFFF00 gives 255, 255, 0.
QColor Q(screens::Rgb c) { return QColor(c >> 16 & 255, c >> 8 & 255, c & 255); }
// Test files start here, at disc byte 25600.
constexpr std::int64_t kSector = 100;
}  // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it; a slot whose
// name ends in _data supplies the rows for its namesake. Windows made by Open have no parent, so
// cleanup deletes them unless the test holds them in a unique_ptr. They read the list through
// callbacks that point into this object, so they must not outlive it.
class ScreenWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHost> host;
    // Not reset by init; SelectOnly clears the rows each time a file is opened.
    FakeList list;
    FakePictureDialogs dialogs;
    screens::Rgb nextPick = kGrey;  // what the injected palette dialog answers
    int paletteDialogs = 0;

    // A screen view of a file of `bytes` named `name`, opened in `mode` as the
    // menu command opens it.
    frmMode* Open(int mode, const std::vector<std::uint8_t>& bytes, const std::string& name = "SCREEN") {
        // The Size cell gets exactly the number of bytes written, so whatever the disc holds after
        // them lies outside the file.
        list.SelectOnly(name, kSector, bytes, static_cast<std::int64_t>(bytes.size()));
        frmMode::Services services;
        services.dialogs = &dialogs;
        // Stands in for the modal dialog. It leaves its answer in Module1::gColPick, as frmPalette
        // does, and returns at once, so a click on a swatch completes without anyone to answer it.
        services.openPalette = [this] {
            ++paletteDialogs;
            Module1::gColPick = nextPick;
        };
        auto* w = new frmMode(screens::SelectedRowOf(list.Access()), services);
        // Show_File draws in the mode Tag holds, so Tag has to be set before it is called.
        w->Tag() = mode;
        w->show();
        w->Show_File();
        return w;
    }

private slots:
    void init() {
        // A new host and new dialogs give each test empty lists of messages, answers and
        // suggestions, so the tests can compare whole lists.
        host = std::make_unique<FakeHost>();
        MakeBlankDisc();
        dialogs = FakePictureDialogs();
        nextPick = kGrey;
        paletteDialogs = 0;
    }
    void cleanup() {
        // Deleting one window may take another on the list with it. Its QPointer is then null, and
        // deleting null does nothing.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (!w->parentWidget()) windows << w;
        for (const QPointer<QWidget>& w : windows) delete w.data();
        // The host goes last, so it is still there while the windows are being destroyed.
        host.reset();
    }

    void theWindowHasItsLayoutAndMenu() {
        frmMode* w = Open(0, std::vector<std::uint8_t>(640, 0));
        QCOMPARE(w->windowTitle(), QString("View Mode 0 File - SCREEN"));
        // The designed places, where the default font leaves room for them;
        // Reset stands after the eighth swatch, and the window is wider for it.
        const QSize content = w->centralWidget()->size();
        QVERIFY(content.width() >= 664 && content.height() >= 585);
        QCOMPARE(w->Picture1->geometry(), QRect(10, 10, 640, 512));
        QCOMPARE(w->cmdMode[2]->geometry().topLeft(), QPoint(131, 544));
        QCOMPARE(w->cmdMode[5]->text(), QString("Mode 5"));
        QCOMPARE(w->Frame1->title(), QString("Colour Palette"));
        QCOMPARE(w->Frame1->geometry().topLeft(), QPoint(328, 528));
        // Mapped to the central widget because the swatches sit inside the palette group and their
        // own geometry is relative to it. Swatches are 32 pixels apart, which puts number 7 at x =
        // 336 + 224 = 560.
        QCOMPARE(w->cmdPalet[7]->mapTo(w->centralWidget(), QPoint(0, 0)), QPoint(336 + 32 * 7, 548));
        QCOMPARE(w->cmdPalet[7]->size(), QSize(25, 25));
        // The last swatch ends at x = 560 + 25 = 585, and Reset has to start beyond that.
        QVERIFY(w->cmdReset->mapTo(w->centralWidget(), QPoint(0, 0)).x() > 336 + 32 * 7 + 25);
        QCOMPARE(w->Timer1->interval(), 500);
        QStringList items;
        // findChildren also returns unnamed actions below the menu bar, so the object names pick
        // out the File menu's items.
        for (QAction* a : w->menuBar()->findChildren<QAction*>())
            if (!a->objectName().isEmpty() && a->objectName().startsWith("mnuFile")) items << a->text();
        QCOMPARE(items, (QStringList{"&Save File...", "&Print File", "&Close"}));
    }

    // No button covers a swatch or another button, every text fits its
    // button, the swatches and Reset lie inside the palette group below its
    // title, and everything inside the window, at every font size.
    void nothingOverlapsAtAnyFontSize_data() {
        QTest::addColumn<int>("points");
        for (int points : {6, 8, 9, 11, 14, 18, 24}) QTest::newRow(qPrintable(QString::number(points))) << points;
    }
    void nothingOverlapsAtAnyFontSize() {
        QFETCH(int, points);
        // Puts the application font back however the test ends. A failed QVERIFY returns from the
        // slot at once, and later tests would otherwise be laid out in this row's font.
        struct FontGuard {
            QFont saved = QApplication::font();
            ~FontGuard() { QApplication::setFont(saved); }
        } guard;
        QFont font = guard.saved;
        font.setPointSize(points);
        QApplication::setFont(font);
        // Made after setFont, so the layout measures the font under test. Being declared after
        // guard, the window is also destroyed before the old font returns.
        std::unique_ptr<frmMode> w(Open(0, std::vector<std::uint8_t>(640, 0)));
        QCOMPARE(w->font().pointSize(), points);
        QWidget* content = w->centralWidget();
        const QFontMetrics fm(w->font());
        struct Item {
            QString name;
            QRect rect;  // in the content area
        };
        std::vector<Item> items;
        auto add = [&](QWidget* widget) {
            // Everything is brought into the content area's coordinates, since the swatches and
            // Reset have the palette group as their parent and could not be compared with the mode
            // buttons otherwise.
            items.push_back({widget->objectName(), QRect(widget->mapTo(content, QPoint(0, 0)), widget->size())});
        };
        add(w->Picture1);
        for (int mode : {0, 1, 2, 4, 5}) add(w->cmdMode[mode]);
        for (QToolButton* swatch : w->cmdPalet) add(swatch);
        add(w->cmdReset);
        const QRect inside(QPoint(0, 0), content->size());
        for (std::size_t a = 0; a < items.size(); ++a) {
            QVERIFY2(inside.contains(items[a].rect), qPrintable(items[a].name));
            // Starting at a + 1 compares each pair once and no item with itself. Rectangles that
            // merely touch do not intersect, so neighbours may stand edge to edge.
            for (std::size_t b = a + 1; b < items.size(); ++b)
                QVERIFY2(!items[a].rect.intersects(items[b].rect), qPrintable(items[a].name + " covers " + items[b].name));
        }
        for (QPushButton* button : {w->cmdMode[0], w->cmdMode[5], w->cmdReset}) {
            // The text width alone is not enough: 8 pixels across and 4 down must be left over
            // around it.
            QVERIFY2(button->width() >= fm.horizontalAdvance(button->text()) + 8, qPrintable(button->text()));
            QVERIFY2(button->height() >= fm.height() + 4, qPrintable(button->text()));
        }
        const QRect frame(QPoint(0, 0), w->Frame1->size());
        for (QWidget* inner : std::initializer_list<QWidget*>{w->cmdPalet[0], w->cmdPalet[7], w->cmdReset}) {
            // geometry() is relative to the palette group here, so it is compared with a rectangle
            // that starts at 0, 0 and has the group's size.
            QVERIFY2(frame.contains(inner->geometry()), qPrintable(inner->objectName()));
            // The group's title takes a line of text at the top, so the controls have to start at
            // least one font height down.
            QVERIFY2(inner->geometry().top() >= fm.height(), qPrintable(inner->objectName() + " under the title"));
        }
        QVERIFY(inside.contains(w->Frame1->geometry()));
    }

    // Made as small as it allows (and at 400 x 300), the window keeps every
    // control within reach: each can be scrolled into view, stands then wholly
    // inside what the window shows, and answers a click there.
    void everyControlIsReachableWhenTheWindowIsSmall_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("smallest") << QSize(0, 0);
        QTest::newRow("400 x 300") << QSize(400, 300);
    }
    void everyControlIsReachableWhenTheWindowIsSmall() {
        QFETCH(QSize, size);
        std::unique_ptr<frmMode> w(Open(0, std::vector<std::uint8_t>(640, 0)));
        // The 0 x 0 row counts as empty and stands for the window's own minimum size.
        w->resize(size.isEmpty() ? w->minimumSize() : size);
        // Lets the resize and the new layout take effect before any position is read.
        QApplication::processEvents();
        // A window cannot be resized below its minimum size, so the 400 x 300 row fails here if
        // that minimum is larger.
        QVERIFY(w->width() <= 400 && w->height() <= 300);
        // The scroll area is the central widget itself; its viewport is the part of the controls
        // the user sees.
        auto* scroller = qobject_cast<QScrollArea*>(w->centralWidget());
        QVERIFY2(scroller, "the controls scroll");
        std::vector<QWidget*> controls{w->Picture1};
        for (int mode : {0, 1, 2, 4, 5}) controls.push_back(w->cmdMode[mode]);
        for (QToolButton* swatch : w->cmdPalet) controls.push_back(swatch);
        controls.push_back(w->cmdReset);
        for (QWidget* control : controls) {
            if (control == w->Picture1) continue;  // larger than the smallest window; its corners are checked below
            // With margins of 0 the control is scrolled just far enough to show, so this also
            // catches one that would stay cut off at an edge.
            scroller->ensureWidgetVisible(control, 0, 0);
            QApplication::processEvents();
            // Taken after scrolling, because scrolling moves the controls relative to the
            // viewport.
            const QRect shown(control->mapTo(scroller->viewport(), QPoint(0, 0)), control->size());
            QVERIFY2(scroller->viewport()->rect().contains(shown), qPrintable(control->objectName()));
            QVERIFY2(w->rect().contains(QRect(control->mapTo(w.get(), QPoint(0, 0)), control->size())),
                     qPrintable(control->objectName()));
        }
        // The picture's far corner can be brought into view too.
        scroller->ensureVisible(w->Picture1->geometry().right(), w->Picture1->geometry().bottom(), 0, 0);
        QApplication::processEvents();
        // The last pixel of a picture 640 wide is 639, hence the - 1; the corner at 640, 512 would
        // already lie outside it.
        const QPoint corner = w->Picture1->mapTo(scroller->viewport(), QPoint(w->Picture1->width() - 1, w->Picture1->height() - 1));
        QVERIFY(scroller->viewport()->rect().contains(corner));
        // A mode button and a swatch answer a click once scrolled to.
        scroller->ensureWidgetVisible(w->cmdMode[1], 0, 0);
        QTest::mouseClick(w->cmdMode[1], Qt::LeftButton);
        QCOMPARE(w->windowTitle(), QString("View Mode 1 File - SCREEN"));
        scroller->ensureWidgetVisible(w->cmdPalet[3], 0, 0);
        QTest::mouseClick(w->cmdPalet[3], Qt::LeftButton);
        // The count rises in the injected openPalette, so it shows that the click on the swatch
        // got as far as opening the dialog.
        QCOMPARE(paletteDialogs, 1);
    }

    // The palette group is outlined: a line, plainly darker than the window,
    // runs along its left, right and bottom edges.
    void thePaletteGroupHasAVisibleOutline() {
        frmMode* w = Open(0, std::vector<std::uint8_t>(640, 0));
        const QImage image = w->Frame1->grab().toImage();
        // Compared as grey levels from 0 to 255, so the check does not depend on the outline's
        // hue.
        const int background = qGray(w->Frame1->palette().color(QPalette::Window).rgb());
        // Plainly darker means at least 40 levels: on a background of 240 a pixel has to be 200 or
        // less.
        auto dark = [&](int x, int y) { return background - qGray(image.pixel(x, y)) >= 40; };
        // The line may lie in any of three neighbouring columns, but both sample points have to be
        // dark in the same one, so a single dark pixel is not taken for an outline.
        auto lineAlongColumn = [&](int x) {
            for (int dx = 0; dx < 3; ++dx)
                if (dark(x + dx, image.height() * 2 / 3) && dark(x + dx, image.height() - 6)) return true;
            return false;
        };
        // The same search for a horizontal line, going upwards from y, with points at a half and a
        // quarter of the width.
        auto lineAlongRow = [&](int y) {
            for (int dy = 0; dy < 3; ++dy)
                if (dark(image.width() / 2, y - dy) && dark(image.width() / 4, y - dy)) return true;
            return false;
        };
        QVERIFY2(lineAlongColumn(0), "left edge");
        // Starts three columns from the right, so the search covers the last three columns of the
        // image.
        QVERIFY2(lineAlongColumn(image.width() - 3), "right edge");
        QVERIFY2(lineAlongRow(image.height() - 1), "bottom edge");
    }

    // The first picture of a file shorter than a screen is logical colour 0
    // below the file's last byte, as a BBC shows it, not the blank picture
    // and not the disc bytes after the file.
    void aShortFilesFirstPictureIsColourZeroBelowIt() {
        // Covers the whole screen's length with 0xFF, which is white in MODE 0. Any byte read past
        // the file's 640 would therefore show as white below it.
        Poke(kSector * 256, std::vector<std::uint8_t>(20480, 0xFF));
        frmMode* w = Open(0, std::vector<std::uint8_t>(640, 0xFF));
        const screens::IndexedPicture& picture = w->View().srcPic;
        // A MODE 0 line is 80 bytes, so 640 bytes make 8 lines, each drawn two pixels high: 16
        // picture rows. Black below them also differs from the blank picture, which is white.
        for (int y = 0; y < 512; y += 3)
            for (int x = 0; x < 640; x += 5) QCOMPARE(picture.ColourAt(x, y), y < 16 ? kWhite : kBlack);
    }

    void swatchesShowTheModesColours() {
        frmMode* w = Open(1, std::vector<std::uint8_t>(640, 0));
        const QList<QColor> mode1{Q(kBlack), Q(kRed), Q(kYellow), Q(kWhite)};
        for (int i = 0; i < 8; ++i) {
            // MODE 1 has four logical colours. The swatches beyond them are disabled and show 128
            // grey.
            QCOMPARE(w->cmdPalet[i]->isEnabled(), i < 4);
            QCOMPARE(w->PaletColour(i), i < 4 ? mode1[i] : QColor(128, 128, 128));
        }
        QTest::mouseClick(w->cmdMode[2], Qt::LeftButton);
        // MODE 2 has more logical colours than there are swatches, so all eight are in use.
        for (int i = 0; i < 8; ++i) {
            QVERIFY(w->cmdPalet[i]->isEnabled());
            QCOMPARE(w->PaletColour(i), Q(screens::kBBCColours[i]));
        }
        QTest::mouseClick(w->cmdMode[4], Qt::LeftButton);
        QCOMPARE(w->PaletColour(1), Q(kWhite));
        // MODE 4 has two colours, so swatch 2, enabled a moment ago in MODE 2, must be switched
        // off again.
        QVERIFY(!w->cmdPalet[2]->isEnabled());
        // The swatch icon: the button's colour framed in 153 grey.
        const QImage icon = w->cmdPalet[1]->icon().pixmap(QSize(25, 25)).toImage();
        QCOMPARE(icon.size(), QSize(25, 25));
        // The icon's pixels run from 0 to 24: the first two points lie on the frame, at a corner
        // and on the right edge, and 12, 12 is the centre.
        QCOMPARE(QColor(icon.pixel(0, 0)), QColor(153, 153, 153));
        QCOMPARE(QColor(icon.pixel(24, 12)), QColor(153, 153, 153));
        QCOMPARE(QColor(icon.pixel(12, 12)), Q(kWhite));
    }

    void modeButtonsDriveTheTimerAndTheFlashPhase() {
        frmMode* w = Open(0, std::vector<std::uint8_t>(640, 0));
        QVERIFY(!w->Timer1->isActive());
        QTest::mouseClick(w->cmdMode[2], Qt::LeftButton);
        QCOMPARE(w->Tag(), 2);
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->windowTitle(), QString("View Mode 2 File - SCREEN"));
        // Called directly, so the phase flips without waiting for the 500 ms timer.
        w->Timer1_Action();
        QVERIFY(w->View().palettes.Mode2Flash);
        // Choosing the mode already shown still counts: it puts the flash phase back to its start.
        QTest::mouseClick(w->cmdMode[2], Qt::LeftButton);
        QVERIFY(!w->View().palettes.Mode2Flash);
        QTest::mouseClick(w->cmdMode[1], Qt::LeftButton);
        // Leaving MODE 2 has to stop the timer, as the other modes have no flashing colours.
        QVERIFY(!w->Timer1->isActive());
        QCOMPARE(w->Tag(), 1);
        // A view opened in MODE 2 runs its timer from the start.
        frmMode* flashing = Open(2, std::vector<std::uint8_t>(640, 0));
        QVERIFY(flashing->Timer1->isActive());
        QVERIFY(!flashing->View().palettes.Mode2Flash);
    }

    void aSwatchTakesTheChosenColourOrNothing() {
        std::vector<std::uint8_t> bytes(640, 0);
        bytes[0] = 0x80;  // MODE 1: logical 2 in picture columns 0 and 1
        frmMode* w = Open(1, bytes);
        // Grey is none of the eight colours on offer, so it can stand for no choice. The dialog
        // opens, but the palette and the picture stay as they were.
        nextPick = kGrey;  // cancelled
        QTest::mouseClick(w->cmdPalet[2], Qt::LeftButton);
        QCOMPARE(paletteDialogs, 1);
        QCOMPARE(w->PaletColour(2), Q(kYellow));
        QCOMPARE(w->View().srcPic.ColourAt(0, 0), kYellow);
        nextPick = kBlue;
        QTest::mouseClick(w->cmdPalet[2], Qt::LeftButton);
        QCOMPARE(w->PaletColour(2), Q(kBlue));
        // Each mode keeps its own palette. MODE 5 starts with the same four colours as MODE 1, so
        // a change that reached it would show as blue there.
        QCOMPARE(w->View().palettes.colpal[1][2], kBlue);
        QCOMPARE(w->View().palettes.colpal[5][2], kYellow);
        QCOMPARE(w->View().srcPic.ColourAt(0, 0), kBlue);
        // Reset brings the mode's defaults back.
        QTest::mouseClick(w->cmdReset, Qt::LeftButton);
        QCOMPARE(w->PaletColour(2), Q(kYellow));
        // The picture has to be redrawn as well; restoring the swatch alone would leave the pixel
        // blue.
        QCOMPARE(w->View().srcPic.ColourAt(0, 0), kYellow);
    }

    void theRealPaletteDialogHandsItsChoiceBack() {
        std::vector<std::uint8_t> bytes(640, 0);
        bytes[0] = 0x80;  // MODE 0: logical 1 at column 0
        list.SelectOnly("SCREEN", kSector, bytes, 640);
        // Built here and not by Open, so that no services are passed and a swatch opens the real
        // frmPalette.
        auto* w = new frmMode(screens::SelectedRowOf(list.Access()));
        w->Tag() = 0;
        w->show();
        w->Show_File();
        // The click below does not return until the modal dialog closes, so the answer is queued
        // first. The timer fires inside the dialog's own event loop, when it is the active modal
        // widget.
        QTimer::singleShot(0, [] {
            auto* dialog = qobject_cast<frmPalette*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // The dialog has already put grey here on opening, before any colour is clicked.
            QCOMPARE(Module1::gColPick, kGrey);
            QTest::mouseClick(dialog->cmdColour[6], Qt::LeftButton);
        });
        QTest::mouseClick(w->cmdPalet[1], Qt::LeftButton);
        QCOMPARE(Module1::gColPick, kCyan);
        QCOMPARE(w->View().srcPic.ColourAt(0, 0), kCyan);
    }

    void thePaletteDialogsButtonsAndKeys() {
        Module1::gColPick = kRed;  // an earlier choice
        frmPalette dialog;
        // The constructor overwrites the earlier choice with grey; otherwise closing the dialog
        // without choosing would hand back red.
        QCOMPARE(Module1::gColPick, kGrey);
        QCOMPARE(dialog.windowTitle(), QString("Change Palette"));
        QCOMPARE(dialog.size(), QSize(330, 191));
        QCOMPARE(dialog.lblRX->text(), QString("Select New Colour"));
        QCOMPARE(dialog.cmdColour[5]->geometry(), QRect(112, 96, 41, 33));
        QCOMPARE(dialog.cmdCancel->geometry(), QRect(120, 144, 80, 30));
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(dialog.ColourOf(i), Q(screens::kBBCColours[i]));
            // Asked for at the button's full size, 41 x 33, so the outermost pixels are the frame
            // itself.
            const QImage icon = dialog.cmdColour[i]->icon().pixmap(QSize(41, 33)).toImage();
            QCOMPARE(icon.size(), QSize(41, 33));
            for (int x = 0; x < 41; ++x) {
                QCOMPARE(QColor(icon.pixel(x, 0)), QColor(153, 153, 153));
                QCOMPARE(QColor(icon.pixel(x, 32)), QColor(153, 153, 153));
            }
            // Rows 0 and 32 are checked above, so this covers the rows between: the two side edges
            // and the middle column, which has the button's colour.
            for (int y = 1; y < 32; ++y) {
                QCOMPARE(QColor(icon.pixel(0, y)), QColor(153, 153, 153));
                QCOMPARE(QColor(icon.pixel(40, y)), QColor(153, 153, 153));
                QCOMPARE(QColor(icon.pixel(20, y)), dialog.ColourOf(i));
            }
        }
        dialog.show();
        // A plain QDialog closes on Escape. This one has to ignore both keys, neither closing nor
        // picking a colour.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(Module1::gColPick, kGrey);
        dialog.close();  // the close box: as Cancel
        QCOMPARE(Module1::gColPick, kGrey);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));

        // A closed dialog is not used again: each way of ending it gets a new one, whose
        // constructor starts from grey.
        frmPalette second;
        second.show();
        QTest::mouseClick(second.cmdColour[3], Qt::LeftButton);
        QCOMPARE(Module1::gColPick, kYellow);
        // One click is enough: the colour button both stores the choice and closes the dialog.
        QVERIFY(!second.isVisible());
        frmPalette third;
        third.show();
        QTest::mouseClick(third.cmdCancel, Qt::LeftButton);
        QCOMPARE(Module1::gColPick, kGrey);
    }

    void saveWritesThePictureAsPng() {
        TempDir dir;
        // A full MODE 2 screen: 256 lines of 80 bytes.
        std::vector<std::uint8_t> bytes(20480, 0);
        // The left pixel of a MODE 2 byte is made of bits 7, 5, 3 and 1, which 0xAA sets and the
        // right pixel's bits leave clear.
        bytes[0] = 0xAA;  // MODE 2: logical 15 left, 0 right
        // Screen bytes run down a cell of 8 lines before moving right, so byte 8 is at the top of
        // the second cell. A byte spans 8 picture columns, so its left pixel starts at column 8.
        bytes[8] = 0x02;  // logical 1 left
        frmMode* w = Open(2, bytes, "SCR/EEN\x01");
        w->Timer1_Action();  // phase True: logical 15 shows black
        const QString file = QString::fromStdString((dir.path() / "shot").string());  // no suffix: PNG all the same
        dialogs.saveAnswers.push_back(file);
        QCOMPARE(w->mnuFileSave_Action(), false);
        // The slash and the control character would not do in a file name; each becomes an
        // underscore.
        QCOMPARE(dialogs.suggestions.back(), QString("SCR_EEN_.png"));
        QVERIFY(host->messages.empty());
        const auto png = screensuitest::DecodePng(dir.path() / "shot");
        QVERIFY(png);
        QCOMPARE(png->width, 640);
        QCOMPARE(png->height, 512);
        QCOMPARE(png->At(0, 0), kBlack);
        // A MODE 2 pixel is 4 columns wide and 2 rows high in the picture, so 3, 1 is the far
        // corner of the first one.
        QCOMPARE(png->At(3, 1), kBlack);
        QCOMPARE(png->At(8, 0), kRed);
        // Compares the file with the picture at each of its 327680 pixels, so the saved colours
        // are those of the current flash phase. Stops at the first difference and names its place.
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 640; ++x)
                if (png->At(x, y) != w->View().srcPic.ColourAt(x, y)) QFAIL(qPrintable(QString("pixel %1,%2").arg(x).arg(y)));
    }

    void aCancelledOrFailedSaveWritesNothingAndSaysSo() {
        TempDir dir;
        frmMode* w = Open(0, std::vector<std::uint8_t>(640, 0));
        w->mnuFileSave_Action();  // no answer: cancelled
        // The name is suggested before the dialog is answered, so it is recorded even when the
        // user cancels.
        QCOMPARE(dialogs.suggestions.back(), QString("SCREEN.png"));
        QVERIFY(host->messages.empty());
        // The folder does not exist, so the file cannot be created whatever rights the test runs
        // with.
        const std::string bad = (dir.path() / "no-such-folder" / "x.png").string();
        dialogs.saveAnswers.push_back(QString::fromStdString(bad));
        w->mnuFileSave_Action();
        QCOMPARE(host->messages, (std::vector<std::string>{"Cannot Save Picture : " + bad}));
        QVERIFY(!std::filesystem::exists(bad));
    }

    // The picture replaces the file there whole or not at all: a save that
    // fails part way (here at a file size limit, which holds for root too)
    // leaves the old file as it was.
    void aSaveThatFailsPartWayLeavesTheFileThatWasThere() {
        TempDir dir;
        const auto file = dir.path() / "shot.png";
        // 500 bytes is below the limit set later, and the text is no PNG, so any overwriting
        // shows.
        const std::string old(500, 'o');
        std::ofstream(file, std::ios::binary) << old;
        // The picture has to make a PNG of more than 1000 bytes, or the save would fit under the
        // limit and succeed.
        frmMode* w = Open(2, std::vector<std::uint8_t>(20480, 0x5A));
        dialogs.saveAnswers.push_back(QString::fromStdString(file.string()));
        struct rlimit was {};
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &was) == 0);
        // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it
        // makes the write fail with an error the save can report.
        const auto previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = was;
        // Just the soft limit is lowered. The hard limit stays, so an ordinary user can raise the
        // soft one again afterwards.
        small.rlim_cur = 1000;
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        // The limit holds for the whole process, so it and the signal handler are put back before
        // any check that could leave the slot.
        w->mnuFileSave_Action();
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::signal(SIGXFSZ, previous);
        QCOMPARE(host->messages, (std::vector<std::string>{"Cannot Save Picture : " + file.string()}));
        std::ifstream in(file, std::ios::binary);
        QCOMPARE(std::string(std::istreambuf_iterator<char>(in), {}), old);
        // One entry in the folder means the failed save left no partial or temporary file beside
        // the old one.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1L);
    }

    void printDrawsThePictureOnceOrReportsTheFailure() {
        TempDir dir;
        frmMode* w = Open(0, std::vector<std::uint8_t>(640, 0xFF));
        QCOMPARE(w->mnuFilePrint_Action(), false);  // cancelled
        // The printer dialog was shown even though nothing was printed.
        QCOMPARE(dialogs.printerDialogs, 1);
        const auto pdf = dir.path() / "print.pdf";
        dialogs.printTo = QString::fromStdString(pdf.string());
        w->mnuFilePrint_Action();
        QVERIFY(host->messages.empty());
        QFile f(QString::fromStdString(pdf.string()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray printed = f.readAll();
        QVERIFY(printed.startsWith("%PDF-"));
        // One picture, at its own size of 640 x 512.
        QCOMPARE(printed.count("/Subtype /Image"), 1);
        QVERIFY(printed.contains("/Width 640"));
        QVERIFY(printed.contains("/Height 512"));
        // A path in a folder that does not exist makes the printing fail after the dialog was
        // accepted.
        dialogs.printTo = QString::fromStdString((dir.path() / "missing" / "print.pdf").string());
        w->mnuFilePrint_Action();
        // The list holds this one message, so the successful print before it reported nothing.
        QCOMPARE(host->messages, (std::vector<std::string>{"Cannot Print Picture"}));
    }

    void aNewWindowIsBlankAndTwoWindowsKeepTheirOwnState() {
        // Show_File is not called, so this is the state before any file is drawn. The window is on
        // the stack and goes at the end of the slot.
        frmMode fresh(screens::SelectedRowOf(list.Access()));
        QCOMPARE(fresh.windowTitle(), QString("View File"));
        QVERIFY(!fresh.Timer1->isActive());
        const QImage shown = fresh.Picture1->grab().toImage();
        // The first and last pixels, 0, 0 and 639, 511, show that white fills the canvas to both
        // corners.
        QCOMPARE(QColor(shown.pixel(0, 0)), QColor(Qt::white));
        QCOMPARE(QColor(shown.pixel(639, 511)), QColor(Qt::white));

        std::vector<std::uint8_t> bytes(640, 0);
        bytes[0] = 0x80;
        frmMode* a = Open(1, bytes);
        frmMode* b = Open(2, bytes);
        nextPick = kGreen;
        // Both windows show the same bytes, but the change to MODE 1's palette in one must not
        // reach the other's copy.
        QTest::mouseClick(a->cmdPalet[2], Qt::LeftButton);
        QCOMPARE(a->View().palettes.colpal[1][2], kGreen);
        QCOMPARE(b->View().palettes.colpal[1][2], kYellow);
        QVERIFY(!a->Timer1->isActive());
        QVERIFY(b->Timer1->isActive());
        // Flips the phase in b alone; a phase shared between windows would show up in a as well.
        b->Timer1_Action();
        QVERIFY(b->View().palettes.Mode2Flash);
        QVERIFY(!a->View().palettes.Mode2Flash);
    }

    void closeEndsOnlyThisWindow() {
        // A QPointer turns null when its window is deleted, so the test can tell deletion from
        // hiding.
        QPointer<frmMode> a = Open(0, std::vector<std::uint8_t>(640, 0));
        QPointer<frmMode> b = Open(4, std::vector<std::uint8_t>(640, 0));
        a->mnuFileClose_Action();
        // Closing puts the deletion off to an event. No event loop runs in between here, so the
        // deferred deletions are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a.isNull());
        QVERIFY(!b.isNull());
        QCOMPARE(b->Tag(), 4);
        // Closing asks the user nothing.
        QVERIFY(host->questions.empty());
    }
};

SECTROVE_QTEST_MAIN(ScreenWindowTest)
#include "screen_window_test.moc"
