/*
 * Collects a partition, a capacity and the kind of format, then runs the format inside Ok's click
 * handler and closes the window when it returns. Progress comes back through DialogProgress into
 * the label and the bar. While mFormatting is set, rescans, a second Ok and Cancel are refused,
 * and Abort, Escape and the close box do no more than clear Module1::gCFPick.
 */
#include "cf/ui/frm_format_cf.h"

#include "disc/ui/title_width.h"

// Qt
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
// Std
#include <algorithm>
#include <cmath>

#include "cf/card_format.h"
#include "disc/host_services.h"
#include "disc/module1.h"

using cf::ui::Place;

namespace {

// The dialog's label and bar as the progress of a full format.
class DialogProgress final : public host::ProgressWindow {
public:
    DialogProgress(QLabel* label, QProgressBar* bar) : mLabel(label), mBar(bar) {}
    // The dialog is on screen before a format starts and closes itself afterwards, so showing,
    // titling and closing need nothing here.
    void Show() override {}
    void SetTitle(const std::string&) override {}
    void SetLabel(const std::string& text) override { mLabel->setText(QString::fromStdString(text)); }
    void SetValue(double percent) override {
        // A NaN or an infinity cannot be rounded to a usable integer, so it leaves the bar as it
        // was. Other values are clamped first: 120 shows as 100, and 99.5 rounds up to 100.
        if (std::isfinite(percent)) mBar->setValue(static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0))));
    }
    void Close() override {}

private:
    QLabel* mLabel;
    QProgressBar* mBar;
};

}  // namespace

frmFormatCF::frmFormatCF(QWidget* parent) : CardDialog("frmFormatCF", "Format CF Card", parent) {
    cmbCapacity = new QComboBox(this);
    cmbCapacity->setObjectName(QStringLiteral("cmbCapacity"));
    // The rows are only proposals: btnOK_Action passes on whatever text the field holds.
    cmbCapacity->setEditable(true);
    for (const char* row : cf::kCapacityRows) cmbCapacity->addItem(QString::fromLatin1(row));
    chkQuick = new QCheckBox(QStringLiteral("Quick Format"), this);
    chkQuick->setObjectName(QStringLiteral("chkQuick"));
    lblFormat = new QLabel(this);
    lblFormat->setObjectName(QStringLiteral("lblFormat"));
    QFont big = lblFormat->font();
    big.setPointSize(12);
    lblFormat->setFont(big);
    pb1 = new QProgressBar(this);
    pb1->setObjectName(QStringLiteral("pb1"));
    pb1->setRange(0, 100);
    btnOK = MakeButton("Ok", "btnOK");
    btnAbort = MakeButton("Abort", "btnAbort");
    btnCancel = MakeButton("Cancel", "btnCancel");

    Place(lblCFCard, 16, 16, 343, 25);
    Place(cmbCFCard, 16, 48, 177, 30);
    Place(chkNonADFS, 200, 54, 195, 17);
    Place(cmbCapacity, 16, 84, 177, 30);
    Place(chkQuick, 200, 91, 161, 17);
    Place(lblFormat, 16, 123, 343, 25);
    Place(pb1, 16, 149, 368, 20);
    Place(btnOK, 16, 192, 81, 30);
    Place(btnAbort, 162, 192, 81, 30);
    Place(btnCancel, 303, 192, 81, 30);
    btnAbort->hide();
    // The box may have grown with the desktop's font, so its right edge can ask for more than the
    // usual 398.
    resize(std::max(398, chkNonADFS->geometry().right() + 4), 232);
    host::ui::FitTitle(this);

    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, cmbCFCard);
    setTabOrder(cmbCFCard, chkNonADFS);
    setTabOrder(chkNonADFS, cmbCapacity);
    setTabOrder(cmbCapacity, chkQuick);
    setTabOrder(chkQuick, btnAbort);

    // Holds plain pointers to the label and bar. They are children of the dialog, which Qt deletes
    // only after this member is gone.
    mProgress = std::make_unique<DialogProgress>(lblFormat, pb1);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOK_Action(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancel_Action(); });
    connect(btnAbort, &QPushButton::clicked, this, [this] { btnAbort_Action(); });
}

// Defined here because deleting mProgress needs the complete ProgressWindow, which the header only
// declares.
frmFormatCF::~frmFormatCF() = default;

void frmFormatCF::Event_Open() {
    mNonADFS = false;
    btnOK->show();
    btnCancel->show();
    btnAbort->hide();
    pb1->setValue(0);
    lblFormat->clear();
    chkNonADFS->setChecked(false);
    chkQuick->setChecked(true);
    cmbCapacity->setCurrentIndex(0);
    // Comes last because the scan reads mNonADFS, reset above.
    Scan_CF();
}

// Swaps the buttons by visibility but only greys the inputs, so the user still sees what is being
// formatted. Abort is not among the disabled controls and stays usable.
void frmFormatCF::SetFormatting(bool on) {
    mFormatting = on;
    btnOK->setVisible(!on);
    btnCancel->setVisible(!on);
    btnAbort->setVisible(on);
    for (QWidget* w : {static_cast<QWidget*>(cmbCFCard), static_cast<QWidget*>(chkNonADFS),
                       static_cast<QWidget*>(cmbCapacity), static_cast<QWidget*>(chkQuick)})
        w->setEnabled(!on);
}

void frmFormatCF::btnOK_Action() {
    // Stops a second format from starting inside the first, should a click be delivered while
    // FormatPicked is still running.
    if (mFormatting) return;
    if (const auto spec = Chosen()) {
        // The buttons are not put back: the window closes when the format ends.
        SetFormatting(true);
        cf::FormatPicked(*spec, cmbCapacity->currentText().toStdString(), chkQuick->isChecked(), *mProgress);
        // Must be cleared before accept, so that no close or reject handler still takes the format
        // for running and keeps the window open.
        mFormatting = false;
    } else {
        Module1::gCFPick = false;
    }
    accept();
}

void frmFormatCF::btnCancel_Action() {
    if (mFormatting) return;
    Module1::gCFPick = false;
    reject();
}

// Returns at once: btnOK_Action is still waiting for FormatPicked further up the stack, and it
// closes the window.
void frmFormatCF::btnAbort_Action() { Module1::gCFPick = false; }

void frmFormatCF::closeEvent(QCloseEvent* event) {
    if (mFormatting) {
        // The close box of a running format is its Abort; the window closes
        // once the format has stopped.
        btnAbort_Action();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape arrives here rather than through the close box, so it needs the same test.
// btnCancel_Action ends here too, with no format running, and closes the dialog.
void frmFormatCF::reject() {
    if (mFormatting) {
        btnAbort_Action();
        return;
    }
    QDialog::reject();
}
