#include "cf/ui/frm_cf.h"

#include "disc/ui/title_width.h"

// Qt
#include <QCheckBox>
#include <QComboBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
// Std
#include <algorithm>

#include "disc/host_services.h"
#include "disc/module1.h"

namespace cf::ui {

std::vector<CardRow> FillCardList(QComboBox* list, QLabel* label, bool includeNonADFS) {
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
    if (list->isHidden() || i < 0 || i >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(i)].spec;
}

}  // namespace cf::ui

namespace {

// Places a control; it grows where the desktop's font needs more room.
void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, std::max(width, w->sizeHint().width()), std::max(height, w->sizeHint().height()));
}

}  // namespace

frmCF::frmCF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCF"));
    setWindowTitle(QStringLiteral("Select CF Card"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setMinimumSize(64, 64);

    lblCFCard = new QLabel(QStringLiteral("No CF Card Detected"), this);
    lblCFCard->setObjectName(QStringLiteral("lblCFCard"));
    cmbCFCard = new QComboBox(this);
    cmbCFCard->setObjectName(QStringLiteral("cmbCFCard"));
    cmbCFCard->setEditable(false);
    cmbCFCard->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    chkNonADFS = new QCheckBox(QStringLiteral("Include Non ADFS Partitions"), this);
    chkNonADFS->setObjectName(QStringLiteral("chkNonADFS"));
    mnuOK = new QPushButton(QStringLiteral("Ok"), this);
    mnuOK->setObjectName(QStringLiteral("mnuOK"));
    mnuCancel = new QPushButton(QStringLiteral("Cancel"), this);
    mnuCancel->setObjectName(QStringLiteral("mnuCancel"));
    for (QPushButton* b : {mnuOK, mnuCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    Place(lblCFCard, 16, 10, 167, 25);
    Place(cmbCFCard, 16, 44, 191, 30);
    Place(chkNonADFS, 16, 80, 196, 17);
    Place(mnuOK, 16, 112, 81, 30);
    Place(mnuCancel, 131, 112, 81, 30);
    cmbCFCard->hide();
    resize(std::max(218, chkNonADFS->geometry().right() + 8), 152);
    host::ui::FitTitle(this);

    setTabOrder(mnuOK, mnuCancel);
    setTabOrder(mnuCancel, cmbCFCard);
    setTabOrder(cmbCFCard, chkNonADFS);

    connect(chkNonADFS, &QCheckBox::clicked, this, [this] { chkNonADFS_Action(); });
    connect(mnuOK, &QPushButton::clicked, this, [this] { mnuOK_Action(); });
    connect(mnuCancel, &QPushButton::clicked, this, [this] { mnuCancel_Action(); });
}

void frmCF::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!mOpened) {
        mOpened = true;
        Event_Open();
    }
}

void frmCF::Event_Open() {
    mNonADFS = false;
    chkNonADFS->setChecked(false);
    Scan_CF();
}

void frmCF::chkNonADFS_Action() {
    mNonADFS = chkNonADFS->isChecked();
    Scan_CF();
}

void frmCF::Scan_CF() {
    mRows = cf::ui::FillCardList(cmbCFCard, lblCFCard, mNonADFS);
    // Long device paths widen the field, and the window with it.
    const int width = std::max(191, cmbCFCard->sizeHint().width());
    cmbCFCard->resize(width, cmbCFCard->height());
    if (cmbCFCard->x() + width + 11 > this->width()) resize(cmbCFCard->x() + width + 11, height());
}

void frmCF::mnuOK_Action() {
    if (const auto spec = cf::ui::ChosenSpec(cmbCFCard, mRows)) {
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
