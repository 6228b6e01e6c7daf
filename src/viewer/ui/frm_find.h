// The find dialog: asks for the search text that every view window and the
// * command console search for.
//
//   if (frmFind::Ask(this)) search(Module1::gStr);   // OK pressed
//
// Contract: a new dialog per use, shown modally. It opens showing
// Module1::gStr wholly selected and sets Module1::gDoFind to false; OK stores
// the field's text (possibly empty) in Module1::gStr and sets Module1::gDoFind;
// Cancel, Escape and the close box change nothing more.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

class frmFind final : public QDialog {
    Q_OBJECT
public:
    explicit frmFind(QWidget* parent = nullptr);

    // Shows a new dialog modally; returns Module1::gDoFind afterwards.
    static bool Ask(QWidget* parent);
    // How Ask() runs the dialog: by default exec(). Tests script the dialog
    // with a runner that fills the field and presses a button; null restores.
    static void SetRunner(std::function<void(frmFind&)> runner);

    QLabel* StaticText1 = nullptr;
    QLineEdit* txtFind = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

    void cmdOK_Action();
    void cmdCancel_Action();
};
