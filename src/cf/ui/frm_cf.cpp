/*
 * Lays out the picker of a card partition and passes the pick out through two globals. Ok stores
 * the spec in Module1::gsRoot and raises Module1::gCFPick, or only clears the flag when no row is
 * chosen; it accepts either way, so the dialog's result does not tell a pick from none.
 */
#include "cf/ui/frm_cf.h"

#include "disc/ui/title_width.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
// Std
#include <algorithm>

#include "disc/module1.h"

using cf::ui::Place;

frmCF::frmCF(QWidget* parent) : CardDialog("frmCF", "Select CF Card", parent) {
    // Makes sizeHint follow the current rows, which Scan_CF needs to measure the field after each
    // scan.
    cmbCFCard->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    mnuOK = MakeButton("Ok", "mnuOK");
    mnuCancel = MakeButton("Cancel", "mnuCancel");
    Place(lblCFCard, 16, 10, 167, 25);
    Place(cmbCFCard, 16, 44, 191, 30);
    Place(chkNonADFS, 16, 80, 196, 17);
    Place(mnuOK, 16, 112, 81, 30);
    Place(mnuCancel, 131, 112, 81, 30);
    resize(std::max(218, chkNonADFS->geometry().right() + 8), 152);
    host::ui::FitTitle(this);

    setTabOrder(mnuOK, mnuCancel);
    setTabOrder(mnuCancel, cmbCFCard);
    setTabOrder(cmbCFCard, chkNonADFS);

    connect(mnuOK, &QPushButton::clicked, this, [this] { mnuOK_Action(); });
    connect(mnuCancel, &QPushButton::clicked, this, [this] { mnuCancel_Action(); });
}

void frmCF::Event_Open() {
    mNonADFS = false;
    chkNonADFS->setChecked(false);
    Scan_CF();
}

void frmCF::Scan_CF() {
    CardDialog::Scan_CF();
    // Long device paths widen the field, and the window with it.
    const int width = std::max(191, cmbCFCard->sizeHint().width());
    cmbCFCard->resize(width, cmbCFCard->height());
    // The window only grows here: a field 300 wide at x 16 needs 16 + 300 + 11 = 327, and shorter
    // rows later do not shrink it.
    if (cmbCFCard->x() + width + 11 > this->width()) resize(cmbCFCard->x() + width + 11, height());
}

void frmCF::mnuOK_Action() {
    if (const auto spec = Chosen()) {
        Module1::gsRoot = *spec;
        Module1::gCFPick = true;
    } else {
        Module1::gCFPick = false;
    }
    accept();
}

void frmCF::mnuCancel_Action() {
    Module1::gCFPick = false;
    reject();
}
