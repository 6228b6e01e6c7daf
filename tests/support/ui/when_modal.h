// Answering the modal window a test's action opens: the action waits in the
// window's exec(), so the answer is queued before it and runs once the window
// shows.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace testsupport {

// Answers the next modal window with `answer` once it shows. Looks again at
// each turn of the event loop, at most `tries` more times (a negative number:
// until one shows), so a window that never comes leaves no answer waiting
// for the next test's.
inline void WhenModal(std::function<void(QWidget*)> answer, int tries = 1000) {
    QTimer::singleShot(0, [answer, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (w) answer(w);
        else if (tries != 0) WhenModal(answer, tries > 0 ? tries - 1 : tries);
    });
}

// Answers the next save dialog: `look` sees it first, then the name `typed`
// is chosen; when `replaceAsked`, the question that follows (whether to
// replace the file of that name) is answered Yes and its text kept in `asked`.
inline void WhenSaveDialog(std::function<void(QFileDialog*)> look, const QString& typed, bool replaceAsked,
                           QString& asked) {
    WhenModal([look, typed, replaceAsked, &asked](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        look(dialog);
        dialog->selectFile(typed);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        if (replaceAsked)
            WhenModal([&asked](QWidget* q) {
                auto* box = qobject_cast<QMessageBox*>(q);
                QVERIFY(box);
                asked = box->text();
                box->button(QMessageBox::Yes)->click();
            });
    });
}

}  // namespace testsupport
