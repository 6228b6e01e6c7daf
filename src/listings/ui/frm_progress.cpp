/*
 * Shows the progress of a run and passes the user's wish to stop back to it. ExAllProgressWindow
 * creates the Qt window at Show, forwards updates to it and lets it go at Close; updates without a
 * window are ignored. Cancel and the close box only set Module1::gCancel, which the run must poll
 * while it processes events, so the window stays up until the run itself calls Close.
 */
#include "listings/ui/frm_progress.h"

#include "disc/ui/title_width.h"

// Qt
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
// Std
#include <algorithm>
#include <cmath>

#include "disc/module1.h"

namespace {

// Places a control at its position; it grows downwards when the font needs more
// height than the layout gives it.
void Place(QWidget* w, int left, int top, int width, int height) {
    // A button given 30 pixels whose font needs 34 becomes 34 high; its top edge stays put.
    w->setGeometry(left, top, width, std::max(height, w->sizeHint().height()));
}

}  // namespace

frmProgress::frmProgress()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("frmProgress");
    // An accepted close deletes the window, so nobody else may delete it; a close that closeEvent
    // ignores leaves it alive.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("*EXALL Progress");
    setFixedSize(331, 121);
    host::ui::FitTitle(this);

    txtImages = new QLabel("Found 0 Images", this);
    txtImages->setObjectName("txtImages");
    txtImages->setAlignment(Qt::AlignCenter);
    txtImages->setTextInteractionFlags(Qt::NoTextInteraction);
    QPalette black = txtImages->palette();
    black.setColor(QPalette::WindowText, QColor(0, 0, 0));
    txtImages->setPalette(black);
    Place(txtImages, 20, 14, 291, 20);

    pb = new QProgressBar(this);
    pb->setObjectName("pb");
    pb->setRange(0, 100);
    pb->setValue(0);
    Place(pb, 20, 49, 291, 20);

    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setDefault(true);
    Place(Cancel, 231, 81, 80, 30);
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Action(); });
}

void frmProgress::SetValue(double percent) {
    mValue = percent;
    // The bar takes whole steps: 2 of 3 images give 66.67, shown as 67, while mValue keeps the
    // exact figure.
    pb->setValue(static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0))));
}

void frmProgress::Cancel_Action() { Module1::gCancel = true; }

void frmProgress::Finish() {
    // Set before close(), which calls closeEvent at once and would otherwise be taken for the
    // user's close box.
    mFinishing = true;
    close();
}

void frmProgress::closeEvent(QCloseEvent* event) {
    if (mFinishing) {
        QWidget::closeEvent(event);
        return;
    }
    // Only the command closes the window; the close box asks the run to stop.
    Cancel_Action();
    event->ignore();
}

void frmProgress::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        // Qt gives a default button the Return key only inside a QDialog; this is a plain QWidget,
        // so the click is made here.
        case Qt::Key_Return:
        case Qt::Key_Enter: Cancel->click(); return;
        // Escape is swallowed and does not cancel the run.
        case Qt::Key_Escape: return;
        default: QWidget::keyPressEvent(event);
    }
}

ExAllProgressWindow::~ExAllProgressWindow() { Close(); }

void ExAllProgressWindow::Show() {
    if (!mWindow) {
        mWindow = new frmProgress;
        // If Qt destroys the window by another route, the pointer is cleared and the next Show
        // makes a new one.
        QObject::connect(mWindow, &QObject::destroyed, [this] { mWindow = nullptr; });
    }
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
}

void ExAllProgressWindow::SetTitle(const std::string& title) {
    if (mWindow) {
        mWindow->setWindowTitle(QString::fromStdString(title));
        host::ui::FitTitle(mWindow);
    }
}

void ExAllProgressWindow::SetLabel(const std::string& text) {
    if (mWindow) mWindow->txtImages->setText(QString::fromStdString(text));
}

void ExAllProgressWindow::SetValue(double percent) {
    if (mWindow) mWindow->SetValue(percent);
}

void ExAllProgressWindow::Close() {
    if (!mWindow) return;
    frmProgress* w = mWindow;
    mWindow = nullptr;
    // The destroyed handler captures this wrapper, which may be gone by the time the window is
    // deleted, so it is cut off before closing.
    w->disconnect();
    w->Finish();
}
