// What "Select CF Card" and "Format CF Card" share: a modal dialog with the card
// list, its label and the "Include Non ADFS Partitions" box, scanned when the
// dialog first shows and again whenever the box is clicked.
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

namespace cf::ui {

// Fills a card list from a scan: rows in order, the first chosen, the list
// shown and the label "Please Select CF Card" when there is any; with none the
// list is hidden and the label keeps its text. Returns the rows.
std::vector<CardRow> FillCardList(QComboBox* list, QLabel* label, bool includeNonADFS);
// Ok with the card list: the spec of the row chosen, or nothing when the list
// is hidden (no card) or no row is chosen.
std::optional<std::string> ChosenSpec(const QComboBox* list, const std::vector<CardRow>& rows);

// Places a control; it grows where the desktop's font needs more room.
void Place(QWidget* w, int left, int top, int width, int height);

class CardDialog : public QDialog {
    Q_OBJECT

public:  // controls
    QLabel* lblCFCard = nullptr;
    QComboBox* cmbCFCard = nullptr;
    QCheckBox* chkNonADFS = nullptr;

public:  // handlers
    // The dialog's state when it first shows; ends with a scan.
    virtual void Event_Open() = 0;
    // Lists the cards again, with the non-ADFS partitions when the box says so.
    virtual void Scan_CF();
    void chkNonADFS_Action();

protected:
    // The window (object name, title, frame) and the card controls, hidden list first.
    CardDialog(const char* objectName, const char* title, QWidget* parent);
    // A push button that is never the default one.
    QPushButton* MakeButton(const char* text, const char* objectName);
    // The pick of the list now; nothing when none.
    std::optional<std::string> Chosen() const { return ChosenSpec(cmbCFCard, mRows); }
    // Whether the box may rescan now (not while a format runs).
    virtual bool CanRescan() const { return true; }

    void showEvent(QShowEvent* event) override;

    bool mNonADFS = false;
    std::vector<CardRow> mRows;

private:
    bool mOpened = false;
};

}  // namespace cf::ui
