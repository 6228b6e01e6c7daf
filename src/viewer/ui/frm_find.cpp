/*
 * Builds the find dialog in code and passes its result through two Module1 globals instead of a
 * return value of its own. The constructor loads the last search text and clears the flag, OK
 * stores the text and sets the flag, and Ask reads the flag once the dialog has run.
 */
#include "viewer/ui/frm_find.h"

#include "disc/ui/title_width.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "disc/module1.h"

namespace {
// One runner shared by all find dialogs, made on first use; while it is empty, Ask uses exec().
std::function<void(frmFind&)>& Runner() {
    static std::function<void(frmFind&)> runner;
    return runner;
}
}  // namespace

frmFind::frmFind(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Find"));
    // CustomizeWindowHint turns off the default decorations, leaving the title and close box named
    // here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    StaticText1 = new QLabel(QStringLiteral("Find :"), this);
    txtFind = new QLineEdit(this);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    StaticText1->setObjectName("StaticText1");
    txtFind->setObjectName("txtFind");
    cmdCancel->setObjectName("cmdCancel");
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    cmdOK->setAutoDefault(true);
    cmdCancel->setAutoDefault(false);

    auto* field = new QHBoxLayout;
    field->addWidget(StaticText1);
    field->addWidget(txtFind, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdOK);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // Comes after the layouts are filled, because the size hint is worked out from them; 300 x 100
    // is the least size.
    setFixedSize(sizeHint().expandedTo(QSize(300, 100)));
    host::ui::FitTitle(this);

    connect(cmdOK, &QPushButton::clicked, this, &frmFind::cmdOK_Action);
    connect(cmdCancel, &QPushButton::clicked, this, &frmFind::cmdCancel_Action);

    txtFind->setText(QString::fromStdString(Module1::gStr));
    txtFind->selectAll();
    txtFind->setFocus();
    // Cleared here so that each way of closing except OK leaves it false, even after an earlier
    // search set it.
    Module1::gDoFind = false;
}

void frmFind::cmdOK_Action() {
    // Stored as UTF-8, matching the fromStdString that fills the field. Both globals are set
    // before accept() ends the dialog.
    Module1::gStr = txtFind->text().toStdString();
    Module1::gDoFind = true;
    accept();
}

void frmFind::cmdCancel_Action() { reject(); }

// The dialog lives on the stack, so it is gone when Ask returns and the globals are what remains.
// A runner needs no return value: pressing a button sets the flag.
bool frmFind::Ask(QWidget* parent) {
    frmFind dialog(parent);
    if (Runner())
        Runner()(dialog);
    else
        dialog.exec();
    return Module1::gDoFind;
}

void frmFind::SetRunner(std::function<void(frmFind&)> runner) { Runner() = std::move(runner); }
