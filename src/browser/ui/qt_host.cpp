#include "browser/ui/qt_host.h"

// Qt
#include <QApplication>
#include <QMessageBox>

namespace browser::ui {

void QtMessageBoxes::Show(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtMessageBoxes::AskYesNo(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    return box.exec() == QMessageBox::Yes;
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
