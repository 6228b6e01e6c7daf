/*
 * Builds four modal dialogs and moves their values between the widgets and the disc or Module1.
 * Each constructor creates and lays out its widgets, lets Frame fix the size, and only then fills
 * in the present values. The title and boot dialogs read the disc when built and write it on OK.
 * The address and attribute dialogs touch only Module1, so the caller must set the a_ values
 * before construction and test a_change after exec() returns.
 */
#include "commands/ui/dialogs.h"

#include "disc/ui/title_width.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "catalogue/catalogue_editors.h"
#include "commands/catalogue_commands.h"
#include "disc/catalogue_readers.h"
#include "disc/disc_text.h"
#include "disc/host_services.h"
#include "disc/module1.h"

namespace commands::ui {

namespace {

// Close and minimise in the title bar, no zoom; a fixed size that the desktop's
// font may enlarge.
void Frame(QDialog* dialog, const QString& title, int width, int height) {
    dialog->setWindowTitle(title);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowMinimizeButtonHint);
    dialog->setModal(true);
    // The width and height passed in are minimums, so Frame must be called when the layout already
    // holds its widgets. With 220 asked for, a hint of 180 gives 220 and a hint of 260 gives 260.
    QSize size = dialog->sizeHint().expandedTo(QSize(width, height));
    // A wrapped text (the rows a dialog names) needs its height at the width taken.
    if (QLayout* layout = dialog->layout(); layout && layout->hasHeightForWidth()) {
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    }
    dialog->setFixedSize(size);
    host::ui::FitTitle(dialog);
}

QPushButton* Button(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Qt makes buttons in a dialog auto-default, so Enter would press whichever one has the focus.
    // With that off, Enter goes to the button given setDefault(true), even while Cancel has the
    // focus.
    b->setAutoDefault(false);
    return b;
}

// The rows the dialog will change, as plain text (a name is never markup),
// wrapped; hidden when there are none.
QLabel* RowsLabel(const QString& rows, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("lblRows"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(rows);
    // A hidden label takes no room in the layout, and an explicit hide() keeps it hidden when the
    // dialog itself is shown.
    if (rows.isEmpty()) label->hide();
    return label;
}

// Cancel on the left, OK on the right.
QHBoxLayout* ButtonRow(QPushButton* cancel, QPushButton* ok) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    return row;
}

}  // namespace

// Works on UTF-16 units, one byte out for each: U+00E9 becomes E9, while U+20AC does not fit and
// becomes BF. BF is itself above 127, whereas a "?" in its place would pass for an ordinary typed
// character. A character stored as a surrogate pair gives two BF bytes.
std::string DiscText(const QString& text) {
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += static_cast<char>(u < 256 ? u : 0xBF);
    }
    return out;
}

// --- directory title ------------------------------------------------------------

frmTitle::frmTitle(std::int64_t sector, QWidget* parent) : QDialog(parent), mSector(sector) {
    setObjectName(QStringLiteral("frmTitle"));
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    cmdCancel = Button("cmdCancel", QStringLiteral("Cancel"), this);
    cmdOK = Button("cmdOK", QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtTitle);
    layout->addLayout(ButtonRow(cmdCancel, cmdOK));
    setTabOrder(cmdCancel, cmdOK);
    setTabOrder(cmdOK, txtTitle);
    // The plain QDialog::reject is enough here, since nothing is written before OK and no a_change
    // flag has to be cleared.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmTitle::cmdOK_Action);
    Frame(this, QStringLiteral("Set Directory Title"), 300, 100);

    const std::string title = Module2::GetTitle(mSector);
    // Latin-1 turns each byte into the character of the same code, the reverse of DiscText.
    // Passing the length keeps a zero byte from ending the text early.
    txtTitle->setText(QString::fromLatin1(title.data(), static_cast<qsizetype>(title.size())));
    txtTitle->setCursorPosition(static_cast<int>(txtTitle->text().size()));
    txtTitle->deselect();
}

void frmTitle::cmdOK_Action() {
    Module2::SetTitle(mSector, DiscText(txtTitle->text()));
    Module3::ShowFree();
    accept();
}

// --- boot option -----------------------------------------------------------------

frmBoot::frmBoot(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmBoot"));
    cmdCancel = Button("cmdCancel", QStringLiteral("Cancel"), this);
    cmdOK = Button("cmdOK", QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    optOff = new QRadioButton(QStringLiteral("Off"), this);
    optLoad = new QRadioButton(QStringLiteral("Load"), this);
    optRun = new QRadioButton(QStringLiteral("Run"), this);
    optExec = new QRadioButton(QStringLiteral("Exec"), this);
    auto* group = new QButtonGroup(this);
    int id = 0;
    auto* layout = new QVBoxLayout(this);
    // The order of this list gives the ids: Off 0, Load 1, Run 2, Exec 3. They are the option
    // numbers read below and written by cmdOK_Action, so its array must keep the same order.
    for (QRadioButton* o : {optOff, optLoad, optRun, optExec}) {
        group->addButton(o, id++);
        layout->addWidget(o);
    }
    optOff->setObjectName(QStringLiteral("optOff"));
    optLoad->setObjectName(QStringLiteral("optLoad"));
    optRun->setObjectName(QStringLiteral("optRun"));
    optExec->setObjectName(QStringLiteral("optExec"));
    layout->addLayout(ButtonRow(cmdCancel, cmdOK));
    setTabOrder(cmdCancel, cmdOK);
    setTabOrder(cmdOK, optOff);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmBoot::cmdOK_Action);
    Frame(this, QStringLiteral("Set Boot Attributes"), 220, 200);

    // Relies on an option from 0 to 3, since the group has no button for another id. An option of
    // 2 checks Run.
    group->button(ReadBootOption())->setChecked(true);
}

void frmBoot::cmdOK_Action() {
    int option = 0;
    const QRadioButton* options[] = {optOff, optLoad, optRun, optExec};
    for (int i = 0; i < 4; ++i) {
        // The group is exclusive, so at most one button is checked and its place in the array is
        // the option: Exec gives 3. With none checked the option stays 0.
        if (options[i]->isChecked()) option = i;
    }
    WriteBootOption(option);
    accept();
}

// --- file addresses -----------------------------------------------------------------

frmAddr::frmAddr(QWidget* parent, const QString& rows) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddr"));
    lblRows = RowsLabel(rows, this);
    StaticText1 = new QLabel(QStringLiteral("Load Address"), this);
    StaticText1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtLoad = new QLineEdit(this);
    txtLoad->setObjectName(QStringLiteral("txtLoad"));
    StaticText2 = new QLabel(QStringLiteral("Exec Address"), this);
    StaticText2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    txtExec = new QLineEdit(this);
    txtExec->setObjectName(QStringLiteral("txtExec"));
    cmdCancel = Button("cmdCancel", QStringLiteral("Cancel"), this);
    cmdOK = Button("cmdOK", QStringLiteral("Ok"), this);
    cmdOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblRows);
    auto* grid = new QGridLayout;
    grid->addWidget(StaticText1, 0, 0);
    grid->addWidget(txtLoad, 0, 1);
    grid->addWidget(StaticText2, 1, 0);
    grid->addWidget(txtExec, 1, 1);
    layout->addLayout(grid);
    layout->addLayout(ButtonRow(cmdCancel, cmdOK));
    setTabOrder(txtLoad, txtExec);
    setTabOrder(txtExec, cmdCancel);
    setTabOrder(cmdCancel, cmdOK);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddr::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddr::cmdOK_Action);
    // The rows text is already in its label, so Frame can count the height its wrapped lines need.
    Frame(this, QStringLiteral("Set File Addresses"), 254, 150);

    txtLoad->setText(QString::fromStdString(Module1::a_load));
    txtExec->setText(QString::fromStdString(Module1::a_exec));
}

void frmAddr::cmdOK_Action() {
    Module1::a_load = DiscText(txtLoad->text());
    Module1::a_exec = DiscText(txtExec->text());
    const AddressCheck check = CheckAddresses(Module1::a_load, Module1::a_exec);
    if (!check.refusal.empty()) {
        // The dialog stays open with the typed text for correction. Module1 now holds the refused
        // text, but a_change has not been set, so a caller that cleared it beforehand ignores
        // those values if the user then cancels.
        host::ShowMessage(check.refusal);
        return;
    }
    // The checked forms replace the typed ones because the caller compares them with
    // CheckAddresses of the row it showed. An address equal to that form counts as untouched, and
    // every file then keeps its own.
    Module1::a_load = check.load;
    Module1::a_exec = check.exec;
    Module1::a_change = true;
    accept();
}

void frmAddr::reject() {
    // The caller looks at a_change and not at the result of exec(), so the flag must be false on
    // every way out except an accepted OK.
    Module1::a_change = false;
    QDialog::reject();
}

// --- file attributes ------------------------------------------------------------------

frmAttr::frmAttr(QWidget* parent, const QString& rows) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAttr"));
    lblRows = RowsLabel(rows, this);
    chkRead = new QCheckBox(QStringLiteral("Read"), this);
    chkRead->setObjectName(QStringLiteral("chkRead"));
    chkWrite = new QCheckBox(QStringLiteral("Write"), this);
    chkWrite->setObjectName(QStringLiteral("chkWrite"));
    chkLocked = new QCheckBox(QStringLiteral("Locked"), this);
    chkLocked->setObjectName(QStringLiteral("chkLocked"));
    cmdCancel = Button("cmdCancel", QStringLiteral("Cancel"), this);
    cmdOK = Button("cmdOK", QStringLiteral("OK"), this);
    cmdOK->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblRows);
    layout->addWidget(chkRead);
    layout->addWidget(chkWrite);
    layout->addWidget(chkLocked);
    layout->addLayout(ButtonRow(cmdCancel, cmdOK));
    setTabOrder(cmdCancel, cmdOK);
    setTabOrder(cmdOK, chkRead);
    setTabOrder(chkRead, chkWrite);
    setTabOrder(chkWrite, chkLocked);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAttr::reject);
    connect(cmdOK, &QPushButton::clicked, this, &frmAttr::cmdOK_Action);
    Frame(this, QStringLiteral("Set File Attributes"), 220, 158);

    // The boxes show the attributes of a single row, even when lblRows names several.
    chkRead->setChecked(Module1::a_read);
    chkWrite->setChecked(Module1::a_write);
    chkLocked->setChecked(Module1::a_locked);
}

void frmAttr::cmdOK_Action() {
    // All three boxes are stored, changed or not. The caller compares each with what it showed:
    // Read left on changes no row, while Locked turned from off to on is applied to the rows acted
    // on.
    Module1::a_read = chkRead->isChecked();
    Module1::a_write = chkWrite->isChecked();
    Module1::a_locked = chkLocked->isChecked();
    Module1::a_change = true;
    accept();
}

void frmAttr::reject() {
    // Cleared before the base class ends exec(), so the caller returns without applying the boxes,
    // whatever was ticked.
    Module1::a_change = false;
    QDialog::reject();
}

}  // namespace commands::ui
