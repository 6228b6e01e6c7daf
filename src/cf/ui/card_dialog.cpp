/*
 * Builds the card list, its label and the non-ADFS box that two dialogs share, and keeps the list
 * in step with the latest scan. The first show event calls the derived dialog's Event_Open, which
 * ends in Scan_CF; an accepted click on the box leads there too. Scan_CF keeps the rows in mRows
 * in list order, so the list's current index is also the index into mRows that ChosenSpec uses.
 */
#include "cf/ui/card_dialog.h"

// Qt
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
// Std
#include <algorithm>

#include "disc/host_services.h"

namespace cf::ui {

std::vector<CardRow> FillCardList(QComboBox* list, QLabel* label, bool includeNonADFS) {
    // Hidden also stands for "no card": ChosenSpec tests isHidden, so the list comes back only
    // when the scan gave rows.
    list->hide();
    list->clear();
    std::vector<CardRow> rows;
    {
        host::WaitCursorScope cursor;
        rows = ScanCards(includeNonADFS);
    }
    for (const CardRow& row : rows) list->addItem(QString::fromStdString(row.text));
    // The drop-down shows every row whole, however narrow the field.
    list->view()->setMinimumWidth(list->view()->sizeHintForColumn(0) + 8);
    if (!rows.empty()) {
        list->setCurrentIndex(0);
        list->show();
        label->setText(QStringLiteral("Please Select CF Card"));
    }
    return rows;
}

std::optional<std::string> ChosenSpec(const QComboBox* list, const std::vector<CardRow>& rows) {
    const int i = list->currentIndex();
    // isHidden is about this widget's own hide, so a pick still counts while the dialog around it
    // is not on screen.
    if (list->isHidden() || i < 0 || i >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(i)].spec;
}

void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, std::max(width, w->sizeHint().width()), std::max(height, w->sizeHint().height()));
}

CardDialog::CardDialog(const char* objectName, const char* title, QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(QString::fromLatin1(title));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setMinimumSize(64, 64);

    lblCFCard = new QLabel(QStringLiteral("No CF Card Detected"), this);
    lblCFCard->setObjectName(QStringLiteral("lblCFCard"));
    cmbCFCard = new QComboBox(this);
    cmbCFCard->setObjectName(QStringLiteral("cmbCFCard"));
    cmbCFCard->setEditable(false);
    chkNonADFS = new QCheckBox(QStringLiteral("Include Non ADFS Partitions"), this);
    chkNonADFS->setObjectName(QStringLiteral("chkNonADFS"));
    cmbCFCard->hide();
    // clicked, unlike toggled, is not emitted by setChecked, so Event_Open can reset the box
    // without starting a scan of its own.
    connect(chkNonADFS, &QCheckBox::clicked, this, [this] { chkNonADFS_Action(); });
}

QPushButton* CardDialog::MakeButton(const char* text, const char* objectName) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QString::fromLatin1(objectName));
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

void CardDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt also sends show events when a minimised window comes back; without the flag those would
    // reset the user's choices and scan again.
    if (!mOpened) {
        mOpened = true;
        Event_Open();
    }
}

void CardDialog::Scan_CF() { mRows = FillCardList(cmbCFCard, lblCFCard, mNonADFS); }

void CardDialog::chkNonADFS_Action() {
    if (!CanRescan()) return;
    mNonADFS = chkNonADFS->isChecked();
    Scan_CF();
}

}  // namespace cf::ui
