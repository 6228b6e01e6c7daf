// "Select Serial Port": the host's serial ports in a list with the current one
// selected; "OK" puts the chosen port on the link at 19200 baud 8N1.
#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;

namespace serial {
class LinkCommands;
}

class frmSerial final : public QDialog {
    Q_OBJECT

public:
    explicit frmSerial(serial::LinkCommands& commands, QWidget* parent = nullptr);

    QComboBox* popSP = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdOK = nullptr;

    // Fills the list afresh and selects the current port (the first row when
    // the current port is no longer listed).
    void Event_Open();
    void cmdOK_Action();
    void cmdCancel_Action();

private:
    serial::LinkCommands& mCommands;
};
