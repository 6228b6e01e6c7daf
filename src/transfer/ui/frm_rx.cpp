/*
 * Builds the progress window by hand and turns its closing into an abort while a transfer runs.
 * mRunning decides which closing counts: Open sets it, Finish and CloseQuietly clear it, and
 * reject and closeEvent raise Module1::TXAbort if it is still set. The ways of closing all go
 * through close(), so closeEvent is the one place where the position is stored.
 */
#include "transfer/ui/frm_rx.h"

#include "disc/ui/title_width.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include "app/ui/window_placement.h"
#include "disc/module1.h"
#include "prefs/xml_preferences.h"

namespace {

QLabel* Label(QWidget* parent, const QString& text, int x, int y, int w, int h) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLineEdit* Counter(QWidget* parent, int x, int y) {
    auto* field = new QLineEdit(QStringLiteral("0"), parent);
    field->setGeometry(x, y, 50, 30);
    field->setReadOnly(true);
    // Disabled as well as read-only, so that the field takes no keyboard focus.
    field->setEnabled(false);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

}  // namespace

frmRX::frmRX(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Receive Disc Image"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setFixedSize(300, 231);
    host::ui::FitTitle(this);
    setModal(false);
    lblRX = Label(this, QStringLiteral("Receiving Sectors 0 to 15"), 20, 14, 260, 20);
    lblTot = Label(this, QStringLiteral("Read 0 of 0 Sectors"), 20, 49, 260, 20);
    Label(this, QStringLiteral("Retries"), 20, 83, 60, 20);
    Label(this, QStringLiteral("Bad CRC's"), 120, 83, 60, 20);
    Label(this, QStringLiteral("Bad Sectors"), 210, 83, 80, 20);
    txtRetry = Counter(this, 25, 116);
    txtCRC = Counter(this, 125, 116);
    txtBadSector = Counter(this, 225, 116);
    pb = new QProgressBar(this);
    pb->setGeometry(20, 154, 260, 20);
    pb->setRange(0, 100);
    pb->setValue(0);
    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setGeometry(20, 192, 80, 30);
    cmdOK->setAutoDefault(false);
    cmdOK->hide();
    cmdCancel = new QPushButton(QStringLiteral("Abort"), this);
    cmdCancel->setGeometry(200, 192, 80, 30);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // Abort during a transfer.
    cmdCancel->setAutoDefault(false);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::close);
    connect(cmdCancel, &QPushButton::clicked, this, &frmRX::reject);
}

QPoint frmRX::DefaultPosition(const QSize& screen, const QSize& window) {
    // The window's size is taken without its frame. A 300 by 231 window on a 1024 by 768 screen
    // goes to (362, 268), the 268.5 being cut. A window larger than the screen gets a negative
    // offset.
    return {static_cast<int>((screen.width() - window.width()) / 2.0),
            static_cast<int>((screen.height() - window.height()) / 2.0)};
}

void frmRX::Open() {
    // The flag is shared and stays set after an aborted transfer, so a new one must start by
    // clearing it.
    Module1::TXAbort = false;
    mRunning = true;
    // The default is centred on the screen of the window it is opened from.
    const QRect opening = app::ui::OpeningScreen();
    const QRect area = opening.isEmpty() ? QRect(0, 0, 1024, 768) : opening;
    // The centre is relative to the screen, and adding its top left corner puts the window on the
    // right one when several screens share a desktop.
    const QPoint centre = area.topLeft() + DefaultPosition(area.size(), size());
    move(static_cast<int>(XMLPreferences::GetPrefInteger("RXLeft", centre.x())),
         static_cast<int>(XMLPreferences::GetPrefInteger("RXTop", centre.y())));
    show();
}

void frmRX::Finish() {
    mRunning = false;
    cmdCancel->hide();
    cmdOK->show();
    // Enter now closes the finished window.
    cmdOK->setDefault(true);
}

void frmRX::CloseQuietly() {
    // Cleared before close(), because closeEvent would otherwise take this for an abort.
    mRunning = false;
    close();
}

void frmRX::reject() {
    // Escape on a finished window just closes it.
    if (mRunning) Module1::TXAbort = true;
    // close() sends the close event, so Escape and Abort store the position as the close box does.
    close();
}

void frmRX::closeEvent(QCloseEvent* event) {
    if (mRunning) Module1::TXAbort = true;  // the close box is Abort
    mRunning = false;
    // Qt sends the close event before it hides the window, so an open window still counts as
    // visible here. A close sent to an already hidden one leaves the stored place alone.
    if (isVisible()) StorePosition();
    // QDialog::closeEvent is not called, as it would call reject() on a visible dialog and lead
    // back into close().
    event->accept();
}

void frmRX::StorePosition() {
    const app::WindowPlace chosen = app::ui::ChosenPlace(*this, app::ui::Corner::Frame);
    // These are the keys Open reads, so the place stored here replaces the centred default next
    // time.
    XMLPreferences::SetPrefInteger("RXLeft", chosen.left);
    XMLPreferences::SetPrefInteger("RXTop", chosen.top);
    XMLPreferences::WritePrefFile();
}
