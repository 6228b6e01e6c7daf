/*
 * Lets the user pick a serial port in a small modal dialog and passes the choice to LinkCommands.
 * The constructor builds the widgets and then fills the list, so the dialog is ready before it is
 * shown. Rows keep the order of Ports(), because OK passes on only the row number, not the port's
 * name.
 */
#include "link/ui/frm_serial.h"

#include "disc/ui/title_width.h"

#include <QComboBox>
#include <QPushButton>

#include "link/link_commands.h"

frmSerial::frmSerial(serial::LinkCommands& commands, QWidget* parent) : QDialog(parent), mCommands(commands) {
    setObjectName(QStringLiteral("frmSerial"));
    setWindowTitle(QStringLiteral("Select Serial Port"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFixedSize(300, 100);
    host::ui::FitTitle(this);

    popSP = new QComboBox(this);
    popSP->setObjectName(QStringLiteral("popSP"));
    popSP->setGeometry(20, 20, 260, 30);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(108, 60, 80, 30);
    // Keeps Enter on OK even while Cancel has the focus; an auto-default button would take it
    // over.
    cmdCancel->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(200, 60, 80, 30);
    cmdOK->setDefault(true);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Action(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Action(); });
    Event_Open();
}

void frmSerial::Event_Open() {
    popSP->clear();
    const std::vector<serial::PortInfo> ports = mCommands.Ports();
    for (const serial::PortInfo& port : ports) popSP->addItem(QString::fromStdString(port.name));
    if (!ports.empty()) popSP->setCurrentIndex(static_cast<int>(serial::PreselectedPort(static_cast<std::int64_t>(ports.size()))));
}

void frmSerial::cmdOK_Action() {
    const int row = popSP->currentIndex();
    // An empty list has current index -1, so OK then closes the dialog without selecting a port.
    if (row >= 0) mCommands.SelectPort(row);
    accept();
}

void frmSerial::cmdCancel_Action() { reject(); }
