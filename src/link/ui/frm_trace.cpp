/*
 * Shows trace text in a read-only area and keeps a second copy of it as it was appended. Append
 * and RemoveFront change both copies together; they differ only in the carriage returns, which the
 * shown document lacks, so positions in one must be converted for the other. Closing the window
 * reports the close, stores its place and then lets Qt delete it, and the destructor clears the
 * global pointer.
 */
#include "link/ui/frm_trace.h"

#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>

#include "app/ui/window_placement.h"
#include "disc/module1.h"
#include "prefs/xml_preferences.h"

namespace {
constexpr int kWidth = 762;
constexpr int kHeight = 359;
constexpr int kMinSize = 64;
constexpr int kMaxSize = 32000;
}  // namespace

frmTrace::frmTrace(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmTrace"));
    setWindowTitle(QStringLiteral("Trace"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The window deletes itself once closed, so it must be created with new, and holders need a
    // pointer that notices its deletion.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinSize, kMinSize);
    setMaximumSize(kMaxSize, kMaxSize);

    rtbTrace = new QPlainTextEdit(this);
    rtbTrace->setObjectName(QStringLiteral("rtbTrace"));
    rtbTrace->setReadOnly(true);
    rtbTrace->setLineWrapMode(QPlainTextEdit::NoWrap);
    rtbTrace->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rtbTrace->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rtbTrace->setFrameShape(QFrame::StyledPanel);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    rtbTrace->setFont(font);
    rtbTrace->installEventFilter(this);

    // The default is centred on the screen of the window it is opened from.
    const QRect area = app::ui::OpeningScreen().isEmpty() ? QRect(0, 0, kWidth, kHeight) : app::ui::OpeningScreen();
    // On a screen area 1920 wide starting at 0, the default left is (1920 - 762) / 2 = 579.
    const auto left = XMLPreferences::GetPrefInteger(
        "TraceLeft", area.left() + static_cast<std::int64_t>((area.width() - kWidth) / 2.0));
    const auto top = XMLPreferences::GetPrefInteger(
        "TraceTop", area.top() + static_cast<std::int64_t>((area.height() - kHeight) / 2.0));
    const auto width = XMLPreferences::GetPrefInteger("TraceWidth", kWidth);
    const auto height = XMLPreferences::GetPrefInteger("TraceHeight", kHeight);
    // Stored at another scale or on another screen, it is brought wholly onto
    // the screen it opens on.
    app::ui::RestorePlace(*this, {left, top, width, height}, app::ui::Corner::Frame);
    // A hidden widget may get its resize event only when shown, so the text area is fitted here
    // once.
    Form_Resize();
}

frmTrace::~frmTrace() {
    // A later window may already have taken the global pointer, which must then stay as it is.
    if (Module1::frmTr == this) Module1::frmTr = nullptr;
}

void frmTrace::Form_Resize() { rtbTrace->setGeometry(0, 0, width(), height()); }

void frmTrace::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmTrace::Append(const std::string& line) {
    const QString text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
    mText += text;
    // The area shows line breaks only: CR LF becomes one break.
    QString shown = text;
    shown.remove(QLatin1Char('\r'));
    // Editing through a cursor on the document works although the widget is read-only.
    QTextCursor cursor(rtbTrace->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
}

void frmTrace::RemoveFront(std::int64_t count) {
    const auto n = static_cast<qsizetype>(std::min<std::int64_t>(count, mText.size()));
    // Converts a count that includes CRs into a document position, and must run before mText is
    // cut. With "AB\r\nCD" and a count of 4, one CR is found, so 3 shown characters go: A, B and
    // the line break.
    const qsizetype shown = n - QStringView(mText).left(n).count(QLatin1Char('\r'));
    mText.remove(0, n);
    QTextCursor cursor(rtbTrace->document());
    cursor.setPosition(0);
    cursor.setPosition(static_cast<int>(shown), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

bool frmTrace::eventFilter(QObject* watched, QEvent* event) {
    // Every key is taken as handled: typing neither edits the trace nor moves
    // the insertion point.
    if (watched == rtbTrace && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        // Accepting ShortcutOverride also keeps Qt from treating the key as a shortcut while the
        // text area has the focus.
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmTrace::closeEvent(QCloseEvent* event) {
    serial::TraceWindowClosed();
    const app::WindowPlace chosen = app::ui::ChosenPlace(*this, app::ui::Corner::Frame);
    XMLPreferences::SetPrefInteger("TraceLeft", chosen.left);
    XMLPreferences::SetPrefInteger("TraceTop", chosen.top);
    XMLPreferences::SetPrefInteger("TraceWidth", chosen.width);
    XMLPreferences::SetPrefInteger("TraceHeight", chosen.height);
    XMLPreferences::WritePrefFile();
    event->accept();
}
