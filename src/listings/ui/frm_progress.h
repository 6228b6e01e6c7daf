// The *EXALL progress window: the count of images found, a bar for the listing
// and a Cancel button that asks the running command to stop.
//
// The command makes one window per run and closes it at the run's end. The
// window is not modal: the run holds the operation gate, so the commands that
// would re-target or change the disc are refused meanwhile, and closing the
// main window offers to abort the run. Return presses Cancel, Escape does
// nothing, and the window's close box acts as Cancel without closing it: only
// the command closes the window.
#pragma once

#include <QWidget>

#include "disc/host_services.h"

class QCloseEvent;
class QKeyEvent;
class QLabel;
class QProgressBar;
class QPushButton;

class frmProgress : public QWidget {
    Q_OBJECT

public:
    frmProgress();

public:  // controls
    QLabel* txtImages = nullptr;  // "Found 0 Images"
    QProgressBar* pb = nullptr;   // 0 to 100
    QPushButton* Cancel = nullptr;

    // The bar's value as set, fractions kept (the bar itself shows whole steps).
    void SetValue(double percent);
    double Value() const { return mValue; }

    // Closes the window at the end of the run.
    void Finish();

    void Cancel_Action();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    double mValue = 0;
    bool mFinishing = false;
};

// The host service over frmProgress that the *EXALL command drives: each Show
// makes a new window.
class ExAllProgressWindow final : public host::ProgressWindow {
public:
    ~ExAllProgressWindow() override;
    void Show() override;
    void SetTitle(const std::string& title) override;
    void SetLabel(const std::string& text) override;
    void SetValue(double percent) override;
    void Close() override;

    // The open window, or null.
    frmProgress* Window() const { return mWindow; }

private:
    frmProgress* mWindow = nullptr;
};
