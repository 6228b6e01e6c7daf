#include "browser/ui/qt_host.h"

// Qt
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>

namespace browser::ui {
namespace {

// The window a message belongs to: the active one, unless it is on its way
// out (a progress window closed by hand is hidden, then deleted later); a box
// on the stack must not be deleted with a parent that goes while it asks.
QWidget* Owner() {
    QWidget* active = QApplication::activeWindow();
    return active && active->isVisible() ? active : nullptr;
}

// A Yes/No box that knows when it was dismissed rather than answered: Escape
// and the close box would otherwise count as No.
class DismissableQuestion final : public QMessageBox {
public:
    DismissableQuestion(const QString& title, const QString& text)
        : QMessageBox(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                      Owner()) {
        setTextFormat(Qt::PlainText);
    }

    bool Dismissed() const { return mDismissed; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            Dismiss();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        // A close that ends an answer (a button's click) passes as it is.
        if (!clickedButton()) {
            mDismissed = true;
        }
        QMessageBox::closeEvent(event);
    }

private:
    void Dismiss() {
        mDismissed = true;
        reject();
    }

    bool mDismissed = false;
};

}  // namespace

void QtMessageBoxes::Show(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, Owner());
    // Messages carry names and text from discs and from the BBC: never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtMessageBoxes::AskYesNo(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, Owner());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

host::Answer QtMessageBoxes::AskYesNoOrCancel(const std::string& text, const std::string& title) {
    DismissableQuestion box(QString::fromStdString(title), QString::fromStdString(text));
    box.exec();
    if (box.Dismissed()) return host::Answer::Cancel;
    if (box.clickedButton() == box.button(QMessageBox::Yes)) return host::Answer::Yes;
    if (box.clickedButton() == box.button(QMessageBox::No)) return host::Answer::No;
    return host::Answer::Cancel;
}

QtCursor::~QtCursor() {
    if (mWaiting) QApplication::restoreOverrideCursor();
}

void QtCursor::SetWait(bool wait) {
    if (wait == mWaiting) return;
    mWaiting = wait;
    if (wait) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void QtEventPump::ProcessEvents() { QApplication::processEvents(); }

}  // namespace browser::ui
