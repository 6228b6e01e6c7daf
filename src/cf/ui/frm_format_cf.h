// The modal "Format CF Card" dialog: the card list of "Select CF Card", a
// capacity from 1MB to 512MB (or typed) and quick or full format. Ok formats
// the partition chosen before the dialog closes.
//
// While a full format runs, its progress shows in the dialog, Abort replaces
// Ok and Cancel, the card list, the check boxes and the capacity are disabled
// (a rescan would close the partition being formatted), and the close box and
// Escape act as Abort.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "cf/card_partition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace host {
class ProgressWindow;
}

class frmFormatCF : public QDialog {
    Q_OBJECT

public:
    explicit frmFormatCF(QWidget* parent = nullptr);
    ~frmFormatCF() override;

public:  // controls
    QLabel* lblCFCard = nullptr;
    QComboBox* cmbCFCard = nullptr;
    QCheckBox* chkNonADFS = nullptr;
    QComboBox* cmbCapacity = nullptr;
    QCheckBox* chkQuick = nullptr;
    QLabel* lblFormat = nullptr;
    QProgressBar* pb1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnCancel = nullptr;

public:  // handlers
    void Event_Open();
    void Scan_CF();
    void chkNonADFS_Action();
    void btnOK_Action();
    void btnCancel_Action();
    void btnAbort_Action();
    bool Formatting() const { return mFormatting; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void SetFormatting(bool on);

    bool mNonADFS = false;
    bool mOpened = false;
    bool mFormatting = false;
    std::vector<cf::CardRow> mRows;
    std::unique_ptr<host::ProgressWindow> mProgress;
};
