/*
 * Builds the window around a screen view and connects the two in both directions. Button clicks,
 * timer ticks and the palette choice are passed to mView, which calls back through SetTitle,
 * SetTimerEnabled, UpdatePalet and RefreshCanvas to change what is on show. Controls are created
 * first, then placed by LayOut to suit the font, and the view is opened last, when everything it
 * calls back into exists.
 */
#include "screens/ui/frm_mode.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>

#include "disc/module1.h"
#include "screens/ui/frm_palette.h"
#include "screens/ui/picture_canvas.h"
#include "screens/ui/picture_output.h"
#include "screens/ui/viewer_menu.h"

using screens::ui::PictureCanvas;

namespace {
// Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so 0xFF8000 becomes (255, 128, 0).
QColor ToQColor(screens::Rgb c) { return QColor(c >> 16 & 255, c >> 8 & 255, c & 255); }

// The designed layout (content coordinates; swatches and Reset inside the group).
constexpr int kContentWidth = 664, kContentHeight = 585, kContentMargin = 7;
constexpr int kModeLeft = 3, kModeTop = 544, kModeWidth = 62, kModeHeight = 33, kModeGap = 2;
constexpr int kFrameLeft = 328, kFrameTop = 528, kFrameHeight = 49, kFrameGap = 6, kFrameInset = 8;
constexpr int kSwatchLeft = 8, kSwatchTop = 20, kSwatchStep = 32, kSwatch = 25;
constexpr int kResetWidth = 75, kResetGap = 8;
}  // namespace

// The palette group draws its outline itself, a line in the palette's dark
// colour, so that it shows in every style (some draw a group's frame in a
// shade too close to the window's to be seen).
void PaletteFrame::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the outline goes on top of the style's own frame.
    QGroupBox::paintEvent(event);
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect title = style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this);
    // The top edge runs through the middle of the title's height, or along the widget's top when
    // there is no title.
    const int top = title.isValid() ? title.center().y() : 0;
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Dark), 1));
    // The far edges stop one pixel short, because a line at width() or height() would fall outside
    // the widget.
    const QRect box(0, top, width() - 1, height() - 1 - top);
    // Around the box, leaving a gap for the title.
    painter.drawLine(box.topLeft(), QPoint(std::max(box.left(), title.left() - 2), box.top()));
    painter.drawLine(QPoint(std::min(box.right(), title.right() + 2), box.top()), box.topRight());
    painter.drawLine(box.topRight(), box.bottomRight());
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
}

frmMode::frmMode(screens::SelectedFileSource source, Services services, QWidget* parent)
    : QMainWindow(parent), mView(*this, std::move(source)), mServices(std::move(services)) {
    // Qt deletes the window once it is closed, so it must be created with new, and a pointer kept
    // elsewhere dangles afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // CustomizeWindowHint drops the default title bar hints, so each button wanted has to be
    // named.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowTitle(QStringLiteral("View File"));
    screens::ui::BuildViewerMenu(
        this, screens::ui::ScreenMenuTexts(), [this] { return mnuFileSave_Action(); },
        [this] { return mnuFilePrint_Action(); }, [this] { return mnuFileClose_Action(); });

    // The controls stand in a content area that scrolls: a window made smaller
    // than the controls need keeps every one of them within reach.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("Scroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    // The content stretches with the viewport but never below its minimum size, set further down;
    // that minimum is what makes the scroll bars appear.
    scroller->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("Content"));
    Picture1 = new PictureCanvas(mView.srcPic, content);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(10, 10, 640, 512);

    for (int mode : {0, 1, 2, 4, 5}) {
        auto* button = new QPushButton(QStringLiteral("Mode %1").arg(mode), content);
        button->setObjectName(QStringLiteral("cmdMode%1").arg(mode));
        // The mode is captured by value, since the loop variable is gone when the click arrives.
        connect(button, &QPushButton::clicked, this, [this, mode] { cmdMode_Action(mode); });
        cmdMode[mode] = button;
    }

    Frame1 = new PaletteFrame(QStringLiteral("Colour Palette"), content);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    for (int i = 0; i < 8; ++i) {
        auto* swatch = new QToolButton(Frame1);
        swatch->setObjectName(QStringLiteral("cmdPalet%1").arg(i));
        swatch->setFocusPolicy(Qt::NoFocus);
        connect(swatch, &QToolButton::clicked, this, [this, i] { cmdPalet_Action(i); });
        cmdPalet[i] = swatch;
        mPaletColour[i] = Qt::black;
    }
    cmdReset = new QPushButton(QStringLiteral("Reset"), Frame1);
    cmdReset->setObjectName(QStringLiteral("cmdReset"));
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Action(); });
    LayOut();
    // Icons are drawn at the swatch's size, so this has to follow LayOut.
    for (int i = 0; i < 8; ++i) SetPalet(i);
    content->setMinimumSize(mContentSize);
    scroller->setWidget(content);
    setCentralWidget(scroller);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });

    // At its smallest the window still shows any one control whole beside the
    // scroll bars (the picture is looked over by scrolling).
    int controlWidth = 0, controlHeight = 0;
    // The search is recursive, so it also reaches the swatches and Reset inside the group. The
    // picture and the group are left out, as their size would force a large minimum on the window.
    for (const QWidget* control : content->findChildren<QWidget*>()) {
        if (control == Picture1 || control == Frame1) continue;
        controlWidth = std::max(controlWidth, control->width());
        controlHeight = std::max(controlHeight, control->height());
    }
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    setMinimumSize(std::max(64, controlWidth + bar + 2 * kContentMargin),
                   std::max(64, menuBar()->sizeHint().height() + controlHeight + bar + 2 * kContentMargin));
    setMaximumSize(32000, 32000);
    // The menu bar takes its height from the window, so it is added to keep the whole content
    // visible.
    resize(mContentSize.width(), mContentSize.height() + menuBar()->sizeHint().height());
    // Opening the view stops the flash timer through SetTimerEnabled, so Timer1 must already
    // exist.
    Event_Open();
}

void frmMode::LayOut() {
    // The designed places where the font leaves room for them; where it needs
    // more, a control grows and what stands right of or below it moves on, so
    // no button ever covers a swatch or another button, whatever the font.
    const QFontMetrics fm(font());
    QStyle* st = style();
    const int padding = 2 * st->pixelMetric(QStyle::PM_ButtonMargin) + 2 * st->pixelMetric(QStyle::PM_DefaultFrameWidth) + 4;
    // Gives the designed width unless the text in the current font needs more.
    auto buttonWidth = [&](const QString& text, int designed) {
        return std::max(designed, fm.horizontalAdvance(text) + padding);
    };
    const int buttonHeight = fm.height() + padding;

    // The mode buttons: 64 apart from 3, as wide as that allows (62) or their
    // text needs.
    const int modeWidth = buttonWidth(QStringLiteral("Mode 0"), kModeWidth);
    const int modeHeight = std::max(kModeHeight, buttonHeight);
    int x = kModeLeft;
    for (int mode : {0, 1, 2, 4, 5}) {
        cmdMode[mode]->setGeometry(x, kModeTop, modeWidth, modeHeight);
        x += modeWidth + kModeGap;
    }

    // The palette group: its title, then the eight swatches 32 apart and Reset
    // after the last of them.
    const int frameLeft = std::max(kFrameLeft, x - kModeGap + kFrameGap);
    const int swatchTop = std::max(kSwatchTop, fm.height() + 4);
    for (int i = 0; i < 8; ++i) cmdPalet[i]->setGeometry(kSwatchLeft + kSwatchStep * i, swatchTop, kSwatch, kSwatch);
    const int resetWidth = buttonWidth(QStringLiteral("Reset"), kResetWidth);
    const int resetHeight = std::max(kSwatch, buttonHeight);
    // Comes to 8 + 224 + 25 + 8 = 265, just right of the last swatch.
    const int resetLeft = kSwatchLeft + kSwatchStep * 7 + kSwatch + kResetGap;
    // Centres Reset on the swatches without letting it rise into the title: with swatches at 20
    // and a height of 33, the centred top is 20 - 4 = 16.
    const int resetTop = std::max(fm.height() + 2, swatchTop + (kSwatch - resetHeight) / 2);
    cmdReset->setGeometry(resetLeft, resetTop, resetWidth, resetHeight);
    const int frameWidth = resetLeft + resetWidth + kFrameInset;
    const int frameHeight = std::max(kFrameHeight, std::max(swatchTop + kSwatch, resetTop + resetHeight) + kFrameInset);
    Frame1->setGeometry(frameLeft, kFrameTop, frameWidth, frameHeight);

    // The designed size is only a lower bound. A group 348 wide at 328 ends at 676, and with the
    // margin of 7 the content becomes 683 wide instead of 664.
    mContentSize = QSize(std::max(kContentWidth, frameLeft + frameWidth + kContentMargin),
                         std::max(kContentHeight, std::max(kFrameTop + frameHeight, kModeTop + modeHeight) + kContentMargin));
}

frmMode::~frmMode() = default;

void frmMode::Event_Open() { mView.Event_Open(); }

void frmMode::cmdReset_Action() { mView.cmdReset_Action(); }

void frmMode::cmdPalet_Action(int index) {
    // Either way of asking is expected to leave its answer in Module1::gColPick, which is read
    // once the call has returned.
    if (mServices.openPalette) {
        mServices.openPalette();
    } else {
        frmPalette dialog(this);
        dialog.exec();
    }
    const screens::Rgb pick = Module1::gColPick;
    if (pick == screens::kGrey) return;
    // The swatch is painted here because the view refreshes the swatches only when it has a file
    // to render; with no row selected this is the only update.
    mPaletColour[index] = ToQColor(pick);
    SetPalet(index);
    mView.cmdPalet_Chosen(index, pick);
}

void frmMode::cmdMode_Action(int mode) { mView.cmdMode_Action(mode); }

void frmMode::Timer1_Action() { mView.Timer1_Action(); }

void frmMode::SetPalet(int index) {
    QToolButton* swatch = cmdPalet[index];
    swatch->setIcon(screens::ui::SwatchPicture(swatch->size(), mPaletColour[index]));
    swatch->setIconSize(swatch->size());
}

bool frmMode::mnuFileSave_Action() {
    // Dialogs supplied by the caller replace the Qt ones, which serve when none are given.
    screens::ui::PictureDialogs& dialogs = mServices.dialogs ? *mServices.dialogs : screens::ui::QtPictureDialogs();
    screens::ui::SavePicture(screens::ui::ToImage(mView.srcPic), screens::ui::PictureFileName(mView.gName), dialogs,
                             this);
    return false;
}

bool frmMode::mnuFilePrint_Action() {
    screens::ui::PictureDialogs& dialogs = mServices.dialogs ? *mServices.dialogs : screens::ui::QtPictureDialogs();
    screens::ui::PrintPicture(screens::ui::ToImage(mView.srcPic), dialogs);
    return false;
}

bool frmMode::mnuFileClose_Action() {
    // Qt defers the deletion to the event loop, so returning from this member afterwards is still
    // valid.
    close();
    return false;
}

void frmMode::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void frmMode::SetTimerEnabled(bool enabled) {
    // Starting a running timer would begin its 500 ms again, so a render caused by a palette
    // choice leaves the flash rhythm alone.
    if (enabled && !Timer1->isActive()) Timer1->start();
    if (!enabled) Timer1->stop();
}

// For n = 2 the first two swatches take cols[0] and cols[1], and the other six turn grey and
// cannot be clicked. Entries of cols past the eighth have no swatch.
void frmMode::UpdatePalet(const std::array<screens::Rgb, 16>& cols, int n) {
    for (int i = 0; i < 8; ++i) {
        mPaletColour[i] = i < n ? ToQColor(cols[i]) : QColor(128, 128, 128);
        cmdPalet[i]->setEnabled(i < n);
        SetPalet(i);
    }
}

// Only schedules a repaint; Qt merges several requests made before the event loop runs.
void frmMode::RefreshCanvas() { Picture1->update(); }
