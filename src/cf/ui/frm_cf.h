// The modal "Select CF Card" dialog: the ADFS partitions of the cards found
// (and the others too when asked), one of which the user picks.
//
// The list cannot be edited and its first row is chosen, so only a partition
// the scan found can be picked. Ok leaves the pick's spec in Module1::gsRoot
// and sets Module1::gCFPick; Cancel, the close box, Escape and Ok with no card
// listed leave the flag clear. The scans leave the current disc as it was.
#pragma once

#include <QDialog>
#include <optional>
#include <string>
#include <vector>

#include "cf/card_partition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class frmCF : public QDialog {
    Q_OBJECT

public:
    explicit frmCF(QWidget* parent = nullptr);

public:  // controls
    QLabel* lblCFCard = nullptr;
    QComboBox* cmbCFCard = nullptr;
    QCheckBox* chkNonADFS = nullptr;
    QPushButton* mnuOK = nullptr;
    QPushButton* mnuCancel = nullptr;

public:  // handlers
    void Event_Open();
    void chkNonADFS_Action();
    void Scan_CF();
    void mnuOK_Action();
    void mnuCancel_Action();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool mNonADFS = false;
    bool mOpened = false;
    std::vector<cf::CardRow> mRows;
};

namespace cf::ui {

// Fills a card list from a scan: rows in order, the first chosen, the list
// shown and the label "Please Select CF Card" when there is any; with none the
// list is hidden and the label keeps its text. Returns the rows.
std::vector<CardRow> FillCardList(QComboBox* list, QLabel* label, bool includeNonADFS);
// Ok with the card list: the spec of the row chosen, or nothing when the list
// is hidden (no card) or no row is chosen.
std::optional<std::string> ChosenSpec(const QComboBox* list, const std::vector<CardRow>& rows);

}  // namespace cf::ui
