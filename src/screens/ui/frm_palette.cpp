/*
 * Shows eight colour swatches and a Cancel button, and hands the pick back through the global
 * Module1::gColPick. Construction resets that global to kGrey, a swatch click overwrites it and
 * accepts, and Cancel rejects without touching it. The value is therefore to be read once the
 * dialog has ended.
 */
#include "screens/ui/frm_palette.h"

#include "disc/ui/title_width.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include "disc/module1.h"
#include "screens/bbc_colours.h"

namespace screens::ui {

QPixmap SwatchPicture(QSize size, const QColor& colour) {
    QPixmap picture(size);
    picture.fill(colour);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(153, 153, 153), 0));
    // The outline reaches one pixel past the size given, so both sides are reduced by one: a 41 x
    // 33 swatch has its right edge on column 40, inside the picture.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
    return picture;
}

}  // namespace screens::ui

frmPalette::frmPalette(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Change Palette"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    resize(330, 191);
    host::ui::FitTitle(this);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);

    lblRX = new QLabel(QStringLiteral("Select New Colour"), this);
    lblRX->setObjectName(QStringLiteral("lblRX"));
    lblRX->setGeometry(24, 16, 281, 25);
    QPalette black = lblRX->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblRX->setPalette(black);

    for (int i = 0; i < 8; ++i) {
        const screens::Rgb c = screens::kBBCColours[i];
        // Red sits in bits 16 to 23: 0xFF8000 would give 255, 128, 0.
        mColours[i] = QColor(c >> 16 & 255, c >> 8 & 255, c & 255);
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("cmdColour%1").arg(i));
        // Four to a row: button 5 lands at x = 56 + 56 = 112, y = 48 + 48 = 96.
        button->setGeometry(56 + 56 * (i % 4), 48 + 48 * (i / 4), 41, 33);
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(false);
        connect(button, &QToolButton::clicked, this, [this, i] { cmdColour_Action(i); });
        cmdColour[i] = button;
        // Comes last because it reads the colour, the stored pointer and the button's size set
        // above.
        cmdColour_Open(i);
    }

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(120, 144, 80, 30);
    cmdCancel->setAutoDefault(false);
    cmdCancel->setDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Action(); });

    Event_Open();
}

void frmPalette::Event_Open() { Module1::gColPick = screens::kGrey; }

void frmPalette::cmdColour_Open(int index) {
    QToolButton* button = cmdColour[index];
    button->setIcon(screens::ui::SwatchPicture(button->size(), mColours[index]));
    button->setIconSize(button->size());
}

void frmPalette::cmdColour_Action(int index) {
    const QColor c = mColours[index];
    Module1::gColPick = screens::MakeRgb(c.red(), c.green(), c.blue());
    accept();
}

void frmPalette::cmdCancel_Action() { reject(); }

// These keys stop here, since QDialog's own handler would reject on Escape and click a default
// button on Return or Enter.
void frmPalette::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter: event->accept(); return;
        default: QDialog::keyPressEvent(event);
    }
}
