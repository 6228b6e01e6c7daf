#include "disc/ui/save_progress_window.h"

#include "disc/ui/title_width.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
// Std
#include <algorithm>
#include <chrono>
#include <cmath>

#include "disc/module1.h"

namespace {

QPointer<frmSave1> gInstance;

// The designed window; it grows only where the desktop's fonts need more room.
constexpr int kWidth = 370;
constexpr int kHeight = 174;
constexpr int kTextWidth = 353;  // the labels' and the bar's designed width

// The designed rectangle, grown to what the control's text needs.
QRect Grown(const QWidget* w, QRect designed) {
    const QSize need = w->sizeHint();
    designed.setWidth(std::max(designed.width(), need.width()));
    designed.setHeight(std::max(designed.height(), need.height()));
    return designed;
}

// Moves `r` down below `above` (with a small gap) when it is higher.
QRect Below(QRect r, const QRect& above) {
    r.moveTop(std::max(r.top(), above.bottom() + 1 + 4));
    return r;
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
    resize(kWidth, kHeight);
    setMinimumSize(64, 64);
    host::ui::FitTitle(this);

    Label1 = new QLabel("Please Wait !", this);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignCenter);
    QFont big = QApplication::font();
    big.setPointSize(24);
    Label1->setFont(big);
    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label1->setPalette(blue);

    lblSave = new QLabel("Saving Sectors 0 to 15", this);
    lblSave->setObjectName("lblSave");
    lblSave->setAlignment(Qt::AlignCenter);
    QPalette black = lblSave->palette();
    black.setColor(QPalette::WindowText, QColor(0, 0, 0));
    lblSave->setPalette(black);

    pb = new QProgressBar(this);
    pb->setObjectName("pb");
    pb->setRange(0, 100);
    pb->setValue(50);

    cmdAbort = new QPushButton("Abort", this);
    cmdAbort->setObjectName("cmdAbort");
    cmdAbort->setAutoDefault(false);
    cmdAbort->setDefault(false);
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Action(); });
    LayOut();

    Event_Open();
}

void frmSave1::LayOut() {
    // The designed places, each grown to its text; what grew pushes the controls
    // below it down, the labels and the bar share one width, and the window
    // grows to hold them with the Abort button kept in the middle.
    const QRect title = Grown(Label1, {8, 16, kTextWidth, 25});
    QRect progress = Below(Grown(lblSave, {8, 64, kTextWidth, 25}), title);
    QRect bar = Below(Grown(pb, {8, 104, kTextWidth, 20}), progress);
    const int textWidth = std::max({title.width(), progress.width(), bar.width()});
    const int width = std::max({kWidth, this->width(), 8 + textWidth + (kWidth - 8 - kTextWidth)});
    QRect abort = Below(Grown(cmdAbort, {136, 136, 81, 30}), bar);
    abort.moveLeft(136 + (width - kWidth) / 2);
    const int height = std::max({kHeight, this->height(), abort.bottom() + 1 + 8});

    Label1->setGeometry(QRect(title.topLeft(), QSize(textWidth, title.height())));
    lblSave->setGeometry(QRect(progress.topLeft(), QSize(textWidth, progress.height())));
    pb->setGeometry(QRect(bar.topLeft(), QSize(textWidth, bar.height())));
    cmdAbort->setGeometry(abort);
    if (width != this->width() || height != this->height()) resize(width, height);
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

SaveProgressWindow::SaveProgressWindow(Clock clock, std::int64_t intervalMs)
    : mClock(std::move(clock)), mInterval(intervalMs) {
    if (!mClock) {
        mClock = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        };
    }
}

void SaveProgressWindow::Show() {
    if (frmSave1* open = frmSave1::Current()) {
        open->show();
        open->raise();
    } else {
        frmSave1::Instance();
    }
    Module1::gCFPick = true;
    // A new operation shows its first report at once.
    mStarted = false;
    mLabelJustShown = false;
    mLabel.reset();
    mValue.reset();
}

void SaveProgressWindow::SetTitle(const std::string& title) {
    if (frmSave1* w = frmSave1::Current()) {
        w->setWindowTitle(QString::fromStdString(title));
        host::ui::FitTitle(w);
    }
}

bool SaveProgressWindow::Due() {
    const std::int64_t now = mClock();
    if (mStarted && now - mLast < mInterval) return false;
    mStarted = true;
    mLast = now;
    return true;
}

void SaveProgressWindow::ShowLatest(frmSave1* w) {
    if (mLabel && w->lblSave->text() != *mLabel) {
        w->lblSave->setText(*mLabel);
        // A longer text than the label has room for widens the window.
        if (w->lblSave->sizeHint().width() > w->lblSave->width()) w->LayOut();
    }
    if (mValue) w->pb->setValue(*mValue);
}

void SaveProgressWindow::SetLabel(const std::string& text) {
    frmSave1* w = frmSave1::Current();
    if (!w) return;
    mLabel = QString::fromStdString(text);
    mLabelJustShown = Due();
    if (mLabelJustShown) ShowLatest(w);
}

void SaveProgressWindow::SetValue(double percent) {
    frmSave1* w = frmSave1::Current();
    if (!w || !std::isfinite(percent)) return;
    mValue = static_cast<int>(std::lround(std::clamp(percent, 0.0, 100.0)));
    // The value of a step whose label was just shown goes with it; the end of
    // the operation is shown at once, with its label, however soon it came.
    const bool show = mLabelJustShown || *mValue == 100 || Due();
    mLabelJustShown = false;
    if (show) ShowLatest(w);
}

void SaveProgressWindow::Close() {
    if (frmSave1* w = frmSave1::Current()) w->Finish();
}
