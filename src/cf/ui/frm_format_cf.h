// The modal "Format CF Card" dialog: the card list of "Select CF Card", a
// capacity from 1MB to 512MB (or typed) and quick or full format. Ok formats
// the partition chosen before the dialog closes.
//
// While a full format runs, its progress shows in the dialog, Abort replaces
// Ok and Cancel, the card list, the check boxes and the capacity are disabled
// (a rescan would close the partition being formatted), and the close box and
// Escape act as Abort.
#pragma once

#include <memory>

#include "cf/ui/card_dialog.h"

class QProgressBar;

namespace host {
class ProgressWindow;
}

class frmFormatCF : public cf::ui::CardDialog {
    Q_OBJECT

public:
    explicit frmFormatCF(QWidget* parent = nullptr);
    ~frmFormatCF() override;

public:  // controls (the card list, its label and box are the card dialog's)
    QComboBox* cmbCapacity = nullptr;
    QCheckBox* chkQuick = nullptr;
    QLabel* lblFormat = nullptr;
    QProgressBar* pb1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnAbort = nullptr;
    QPushButton* btnCancel = nullptr;

public:  // handlers
    void Event_Open() override;
    void btnOK_Action();
    void btnCancel_Action();
    void btnAbort_Action();
    bool Formatting() const { return mFormatting; }

protected:
    bool CanRescan() const override { return !mFormatting; }
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void SetFormatting(bool on);

    bool mFormatting = false;
    std::unique_ptr<host::ProgressWindow> mProgress;
};
