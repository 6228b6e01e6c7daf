// The window that types a BBC-side program into the BBC: the user's steps on
// the BBC, a progress bar, "Cancel" and "Go". frmFirst types the transfer
// program, frmFormat the format program; see serial::ProgramTyping.
//
//   frmFirst window(mainWindow);
//   window.exec();     // "Go" runs the typing and closes the window at its end
//
// The close box and Escape are Cancel: during a run they stop it.
#pragma once

#include <QDialog>

#include "link/program_typing.h"

class QLabel;
class QProgressBar;
class QPushButton;

class ProgramWindow : public QDialog, public serial::TypingWindow {
    Q_OBJECT
public:
    ProgramWindow(serial::BbcProgram program, QWidget* parent);

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLabel* StaticText5 = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* StaticText7 = nullptr;
    QProgressBar* pb = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

    void cmdOK_Action() { mTyping.cmdOK_Action(); }
    void cmdCancel_Action() { mTyping.cmdCancel_Action(); }
    serial::ProgramTyping& Typing() { return mTyping; }

    // --- serial::TypingWindow ---
    void SetBar(double percent) override;
    void CloseWindow() override;

public slots:
    // Escape and the close box.
    void reject() override { cmdCancel_Action(); }

private:
    serial::ProgramTyping mTyping;
};

class frmFirst final : public ProgramWindow {
    Q_OBJECT
public:
    explicit frmFirst(QWidget* parent = nullptr) : ProgramWindow(serial::BbcProgram::Transfer, parent) {}
};

class frmFormat final : public ProgramWindow {
    Q_OBJECT
public:
    explicit frmFormat(QWidget* parent = nullptr) : ProgramWindow(serial::BbcProgram::Format, parent) {}
};
