#include "screens/ui/frm_mode.h"

#include <QGroupBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "disc/module1.h"
#include "screens/ui/frm_palette.h"
#include "screens/ui/picture_canvas.h"
#include "screens/ui/picture_output.h"
#include "screens/ui/viewer_menu.h"

using screens::ui::PictureCanvas;

namespace {
QColor ToQColor(screens::Rgb c) { return QColor(c >> 16 & 255, c >> 8 & 255, c & 255); }
}  // namespace

frmMode::frmMode(screens::SelectedFileSource source, Services services, QWidget* parent)
    : QMainWindow(parent), mView(*this, std::move(source)), mServices(std::move(services)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    setWindowTitle(QStringLiteral("View File"));
    screens::ui::BuildViewerMenu(
        this, screens::ui::ScreenMenuTexts(), [this] { return mnuFileSave_Action(); },
        [this] { return mnuFilePrint_Action(); }, [this] { return mnuFileClose_Action(); });

    auto* content = new QWidget(this);
    setCentralWidget(content);
    Picture1 = new PictureCanvas(mView.srcPic, content);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(10, 10, 640, 512);

    const std::array<std::pair<int, int>, 5> modes{{{0, 3}, {1, 67}, {2, 131}, {4, 195}, {5, 259}}};
    for (const auto& entry : modes) {
        const int mode = entry.first;
        const int left = entry.second;
        auto* button = new QPushButton(QStringLiteral("Mode %1").arg(mode), content);
        button->setObjectName(QStringLiteral("cmdMode%1").arg(mode));
        button->setGeometry(left, 544, 75, 33);
        connect(button, &QPushButton::clicked, this, [this, mode] { cmdMode_Action(mode); });
        cmdMode[mode] = button;
    }

    Frame1 = new QGroupBox(QStringLiteral("Colour Palette"), content);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(328, 528, 329, 49);
    for (int i = 0; i < 8; ++i) {
        // Inside the group box: window position (336 + 32i, 548) less the box's (328, 528).
        auto* swatch = new QToolButton(Frame1);
        swatch->setObjectName(QStringLiteral("cmdPalet%1").arg(i));
        swatch->setGeometry(8 + 32 * i, 20, 25, 25);
        swatch->setFocusPolicy(Qt::NoFocus);
        connect(swatch, &QToolButton::clicked, this, [this, i] { cmdPalet_Action(i); });
        cmdPalet[i] = swatch;
        mPaletColour[i] = Qt::black;
        SetPalet(i);
    }
    cmdReset = new QPushButton(QStringLiteral("Reset"), Frame1);
    cmdReset->setObjectName(QStringLiteral("cmdReset"));
    cmdReset->setGeometry(254, 22, 75, 25);
    connect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Action(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Action(); });

    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(664, 585 + menuBar()->sizeHint().height());
    Event_Open();
}

frmMode::~frmMode() = default;

void frmMode::Event_Open() { mView.Event_Open(); }

void frmMode::cmdReset_Action() { mView.cmdReset_Action(); }

void frmMode::cmdPalet_Action(int index) {
    if (mServices.openPalette) {
        mServices.openPalette();
    } else {
        frmPalette dialog(this);
        dialog.exec();
    }
    const screens::Rgb pick = Module1::gColPick;
    if (pick == screens::kGrey) return;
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
    close();
    return false;
}

void frmMode::SetTitle(const std::string& title) { setWindowTitle(QString::fromStdString(title)); }

void frmMode::SetTimerEnabled(bool enabled) {
    if (enabled && !Timer1->isActive()) Timer1->start();
    if (!enabled) Timer1->stop();
}

void frmMode::UpdatePalet(const std::array<screens::Rgb, 16>& cols, int n) {
    for (int i = 0; i < 8; ++i) {
        mPaletColour[i] = i < n ? ToQColor(cols[i]) : QColor(128, 128, 128);
        cmdPalet[i]->setEnabled(i < n);
        SetPalet(i);
    }
}

void frmMode::RefreshCanvas() { Picture1->update(); }
