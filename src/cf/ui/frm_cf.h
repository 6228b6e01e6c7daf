// The modal "Select CF Card" dialog: the ADFS partitions of the cards found
// (and the others too when asked), one of which the user picks.
//
// The list cannot be edited and its first row is chosen, so only a partition
// the scan found can be picked. Ok leaves the pick's spec in Module1::gsRoot
// and sets Module1::gCFPick; Cancel, the close box, Escape and Ok with no card
// listed leave the flag clear. The scans leave the current disc as it was.
#pragma once

#include "cf/ui/card_dialog.h"

class frmCF : public cf::ui::CardDialog {
    Q_OBJECT

public:
    explicit frmCF(QWidget* parent = nullptr);

public:  // controls (the card list, its label and box are the card dialog's)
    QPushButton* mnuOK = nullptr;
    QPushButton* mnuCancel = nullptr;

public:  // handlers
    void Event_Open() override;
    void Scan_CF() override;
    void mnuOK_Action();
    void mnuCancel_Action();
};
