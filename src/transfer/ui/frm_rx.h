// The transfer progress window: the chunk in transfer, the running total, the
// three counters, a bar and Abort (OK once the transfer has run to its end).
//
// Modeless; a new one for each transfer. Opening clears Module1::TXAbort and
// places the window at RXLeft/RXTop (default: centred on the main screen).
// Abort, Escape and the close box all abort a running transfer (TXAbort set,
// window closed). Closing stores the position and writes the preferences.
// The window is only hidden when it closes, so that a transfer still writing
// to it after an Abort writes to a live object.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class frmRX final : public QDialog {
    Q_OBJECT
public:
    explicit frmRX(QWidget* parent = nullptr);

    // Clears TXAbort, places the window and shows it.
    void Open();
    // The transfer ran to its end: Abort hidden, OK shown.
    void Finish();
    bool Running() const { return mRunning; }
    // Closed by the transfer itself: no Abort.
    void CloseQuietly();

    QLabel* lblRX;
    QLabel* lblTot;
    QLineEdit* txtRetry;
    QLineEdit* txtCRC;
    QLineEdit* txtBadSector;
    QProgressBar* pb;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    // The default place: the main screen's centre, halved on real numbers and
    // truncated toward zero.
    static QPoint DefaultPosition(const QSize& screen, const QSize& window);

public slots:
    // Abort: TXAbort set, the window closed.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void StorePosition();
    bool mRunning = true;
};
