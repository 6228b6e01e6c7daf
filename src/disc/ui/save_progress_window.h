// The progress window of the long disc and card operations ("Save Image"):
// a label, a bar from 0 to 100 and an Abort button over the keep-going flag
// Module1::gCFPick.
//
// There is one window at a time. Opening it sets the flag; Abort clears it, and
// so does closing the window by hand, since nothing else could stop the
// operation that is waiting on it. The window never closes itself: the
// operation that showed it closes it at its end, which is not an Abort.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

#include "disc/host_services.h"

class QCloseEvent;
class QLabel;
class QProgressBar;
class QPushButton;

class frmSave1 : public QWidget {
    Q_OBJECT

public:  // the one window
    // The open window; a new one is created and shown when none is open.
    static frmSave1* Instance();
    // The open window, or null.
    static frmSave1* Current();

public:  // controls
    QLabel* Label1 = nullptr;        // "Please Wait !"
    QLabel* lblSave = nullptr;       // the progress text
    QProgressBar* pb = nullptr;      // 0 to 100
    QPushButton* cmdAbort = nullptr; // "Abort"

    // Closes the window at the end of an operation, leaving the flag alone.
    void Finish();
    // Places the controls as designed, grown where the desktop's fonts need more
    // room; the window grows with them.
    void LayOut();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmSave1();
    void Event_Open();
    void cmdAbort_Action();
    void Event_Close();

    bool mFinishing = false;
};

// The host service over frmSave1 that the core drives.
//
// A long save reports a step every 256 sectors, a thousand steps and more a
// second; laying out and painting the label and the bar at each would cost
// more than the save. The window shows the latest label and value at most once
// every `intervalMs` of its clock (the first report after Show() at once, and
// the value reported with a shown label beside it, and the end, 100, with the
// latest label).
class SaveProgressWindow final : public host::ProgressWindow {
public:
    using Clock = std::function<std::int64_t()>;  // milliseconds, any origin
    static constexpr std::int64_t kShowEveryMs = 250;

    // An empty clock is the steady clock.
    explicit SaveProgressWindow(Clock clock = {}, std::int64_t intervalMs = kShowEveryMs);

    void Show() override;
    void SetTitle(const std::string& title) override;
    void SetLabel(const std::string& text) override;
    void SetValue(double percent) override;
    void Close() override;

private:
    bool Due();
    void ShowLatest(frmSave1* w);

    Clock mClock;
    std::int64_t mInterval;
    bool mStarted = false;
    std::int64_t mLast = 0;
    bool mLabelJustShown = false;
    std::optional<QString> mLabel;
    std::optional<int> mValue;
};
