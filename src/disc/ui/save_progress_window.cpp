#include "disc/ui/save_progress_window.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
// Std
#include <algorithm>
#include <cmath>

#include "disc/module1.h"

namespace {

QPointer<frmSave1> gInstance;

// Places a control at its position; it grows downwards when the font needs more
// height than the layout gives it.
void Place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, std::max(height, w->sizeHint().height()));
}

}  // namespace

frmSave1* frmSave1::Instance() {
    if (!gInstance) {
        gInstance = new frmSave1;
        gInstance->show();
    }
    return gInstance;
}

frmSave1* frmSave1::Current() { return gInstance; }

frmSave1::frmSave1() : QWidget(nullptr, Qt::Window) {
    setObjectName("frmSave1");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Save Image");
    resize(370, 174);
    setMinimumSize(64, 64);

    Label1 = new QLabel("Please Wait !", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = QApplication::font();
    big.setPointSize(24);
    Label1->setFont(big);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1->setPalette(blue);
    Place(Label1, 8, 16, 353, 25);

    lblSave = new QLabel("Saving Sectors 0 to 15", this);
    lblSave->setObjectName("lblSave");
    lblSave->setAlignment(Qt::AlignCenter);
    QPalette black = lblSave->palette();
    black.setColor(QPalette::WindowText, QColor(0, 0, 0));
    lblSave->setPalette(black);
    Place(lblSave, 8, 64, 353, 25);

    pb = new QProgressBar(this);
    pb->setObjectName("pb");
    pb->setRange(0, 100);
    pb->setValue(50);
    Place(pb, 8, 104, 353, 20);

    cmdAbort = new QPushButton("Abort", this);
    cmdAbort->setObjectName("cmdAbort");
    cmdAbort->setAutoDefault(false);
    cmdAbort->setDefault(false);
    Place(cmdAbort, 136, 136, 81, 30);
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Action(); });

    Event_Open();
}

void frmSave1::Event_Open() { Module1::gCFPick = true; }

void frmSave1::cmdAbort_Action() { Module1::gCFPick = false; }

void frmSave1::Event_Close() {
    // Closed by hand while an operation waits on it: that is an Abort.
    if (!mFinishing) Module1::gCFPick = false;
}

void frmSave1::closeEvent(QCloseEvent* event) {
    Event_Close();
    QWidget::closeEvent(event);
    // The window is deleted later; from now on a reference makes a new one.
    if (gInstance == this) gInstance = nullptr;
}

void frmSave1::Finish() {
    mFinishing = true;
    close();
}

void SaveProgressWindow::Show() {
    if (frmSave1* open = frmSave1::Current()) {
        open->show();
        open->raise();
    } else {
        frmSave1::Instance();
    }
    Module1::gCFPick = true;
}

void SaveProgressWindow::SetTitle(const std::string& title) {
    if (frmSave1* w = frmSave1::Current()) w->setWindowTitle(QString::fromStdString(title));
}

void SaveProgressWindow::SetLabel(const std::string& text) {
    if (frmSave1* w = frmSave1::Current()) w->lblSave->setText(QString::fromStdString(text));
}

void SaveProgressWindow::SetValue(double percent) {
    frmSave1* w = frmSave1::Current();
    if (!w || !std::isfinite(percent)) return;
    w->pb->setValue(static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0))));
}

void SaveProgressWindow::Close() {
    if (frmSave1* w = frmSave1::Current()) w->Finish();
}
