// The palette dialog: the eight BBC colours as buttons and Cancel. Opening it
// sets Module1::gColPick to grey (no choice); a colour button stores its colour
// there and closes the dialog; Cancel and the close box leave it grey.
#pragma once

#include <QColor>
#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class QToolButton;

class frmPalette final : public QDialog {
    Q_OBJECT
public:
    explicit frmPalette(QWidget* parent = nullptr);

    QLabel* lblRX = nullptr;
    std::array<QToolButton*, 8> cmdColour{};
    QPushButton* cmdCancel = nullptr;

    // The background colour of colour button i.
    QColor ColourOf(int index) const { return mColours[index]; }

    void Event_Open();
    void cmdColour_Open(int index);
    void cmdColour_Action(int index);
    void cmdCancel_Action();

protected:
    // Neither Return nor Escape presses a button or closes the dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QColor, 8> mColours;
};

namespace screens::ui {
// A swatch: a picture of the given size filled with the colour and framed in
// RGB(153, 153, 153).
QPixmap SwatchPicture(QSize size, const QColor& colour);
}  // namespace screens::ui
