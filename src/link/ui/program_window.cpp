/*
 * Builds the dialog that guides the user through the steps at the BBC and leaves the work to
 * mTyping. Go and Cancel are forwarded to it, and it answers through SetBar and CloseWindow.
 * Escape and the close box reach the same cancel action through reject(), so the window stays open
 * until CloseWindow is called.
 */
#include "link/ui/program_window.h"

#include "disc/ui/title_width.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace {
QLabel* Label(QWidget* parent, const char* name, const QString& text, int left, int top, int width) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(left, top, width, 20);
    return label;
}
}  // namespace

// mTyping receives this window while pb is still null, so SetBar must not be called before the
// constructor has created the bar.
ProgramWindow::ProgramWindow(serial::BbcProgram program, QWidget* parent)
    : QDialog(parent), mTyping(program, *this) {
    // The length is passed explicitly, so the title need not end in a null character.
    const QString title = QString::fromLatin1(serial::ProgramTitle(program).data(),
                                              static_cast<qsizetype>(serial::ProgramTitle(program).size()));
    setObjectName(program == serial::BbcProgram::Transfer ? QStringLiteral("frmFirst") : QStringLiteral("frmFormat"));
    setWindowTitle(title);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(335, 329);
    host::ui::FitTitle(this);

    StaticText1 = Label(this, "StaticText1", QStringLiteral("1. Make sure the serial cable is well connected"), 20, 31, 315);
    StaticText2 = Label(this, "StaticText2", QStringLiteral("2. Type at the BBC :"), 20, 65, 234);
    StaticText3 = Label(this, "StaticText3", QStringLiteral("<BREAK>"), 134, 97, 89);
    // As plain text the angle brackets are shown literally; automatic detection could take <BREAK>
    // for a markup tag.
    StaticText3->setTextFormat(Qt::PlainText);
    StaticText4 = Label(this, "StaticText4", QStringLiteral("*BASIC"), 134, 129, 90);
    StaticText5 = Label(this, "StaticText5", QStringLiteral("*FX 7, 4"), 134, 161, 90);
    StaticText6 = Label(this, "StaticText6", QStringLiteral("*FX 8, 4"), 134, 193, 90);
    StaticText7 = Label(this, "StaticText7", QStringLiteral("*FX 2, 1"), 134, 225, 90);

    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(20, 257, 295, 20);
    pb->setRange(0, 100);
    pb->setValue(0);
    pb->setTextVisible(false);

    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(144, 289, 80, 30);
    cmdCancel->setAutoDefault(false);
    cmdOK = new QPushButton(QStringLiteral("Go"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(235, 289, 80, 30);
    cmdOK->setDefault(true);
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Action(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Action(); });
}

// The fraction is cut off, so 99.9 shows as 99; QProgressBar ignores values outside 0 to 100.
void ProgramWindow::SetBar(double percent) { pb->setValue(static_cast<int>(percent)); }

// Calls done() directly because reject() is overridden to mean Cancel and would lead back into
// mTyping. The result is Rejected however the run ended, so exec() does not tell success from
// cancellation.
void ProgramWindow::CloseWindow() { QDialog::done(QDialog::Rejected); }
