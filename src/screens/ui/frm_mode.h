// The screen view window: a file shown as a BBC screen in MODE 0, 1, 2, 4 or
// 5, with mode buttons, eight palette swatches and Reset, a flash timer for
// MODE 2, and a File menu to save the picture as PNG, print it or close.
//
//   auto* w = new frmMode(screens::SelectedRowOf(list));  // deletes itself on close
//   w->Tag() = 2; w->show(); w->Show_File();
//
// The window only shows what its ScreenView (screens/screen_view.h) renders.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <QMainWindow>
#include <QSize>
#include <array>
#include <functional>

#include "screens/screen_view.h"

class QPushButton;
class QTimer;
class QToolButton;

namespace screens::ui {
class PictureCanvas;
class PictureDialogs;
}  // namespace screens::ui

// What the window is given; the defaults are the desktop's.
struct frmModeServices {
    screens::ui::PictureDialogs* dialogs = nullptr;  // null: the desktop's
    // Shows the palette dialog modally; empty: a real frmPalette.
    std::function<void()> openPalette;
};

// The "Colour Palette" group, with an outline that every style shows.
class PaletteFrame final : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class frmMode final : public QMainWindow, private screens::ScreenWindow {
    Q_OBJECT
public:
    using Services = frmModeServices;

    explicit frmMode(screens::SelectedFileSource source, Services services = {}, QWidget* parent = nullptr);
    ~frmMode() override;

    screens::ScreenView& View() { return mView; }
    int& Tag() { return mView.Tag; }

    // Controls.
    screens::ui::PictureCanvas* Picture1 = nullptr;
    std::array<QPushButton*, 6> cmdMode{};  // indexes 0, 1, 2, 4, 5 used
    QGroupBox* Frame1 = nullptr;
    std::array<QToolButton*, 8> cmdPalet{};
    QPushButton* cmdReset = nullptr;
    QTimer* Timer1 = nullptr;

    // The background colour a swatch shows.
    QColor PaletColour(int index) const { return mPaletColour[index]; }

    void Show_File() { mView.Show_File(); }
    void Event_Open();
    void cmdReset_Action();
    void cmdPalet_Action(int index);
    void cmdMode_Action(int mode);
    void Timer1_Action();
    void SetPalet(int index);
    bool mnuFileSave_Action();
    bool mnuFilePrint_Action();
    bool mnuFileClose_Action();

    // The content area the controls need at the window's font: 664 x 585, or
    // more where the font needs more room.
    QSize ContentSize() const { return mContentSize; }

private:
    // Places the controls for the window's font.
    void LayOut();

    // screens::ScreenWindow
    void SetTitle(const std::string& title) override;
    void SetTimerEnabled(bool enabled) override;
    void UpdatePalet(const std::array<screens::Rgb, 16>& cols, int n) override;
    void RefreshCanvas() override;

    screens::ScreenView mView;
    Services mServices;
    std::array<QColor, 8> mPaletColour;
    QSize mContentSize;
};
