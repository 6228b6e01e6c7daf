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

// How many turns of the event loop an answer waits for its window: counted in
// turns, not time, so a loaded machine waits as many.
inline constexpr int kModalTries = 20000;

// What happens when the window an answer waits for never shows: the running
// test fails (a test of the answerer itself puts its own in place).
inline std::function<void(const char*)>& ModalNeverShown() {
    static std::function<void(const char*)> report = [](const char* what) { QTest::qFail(what, __FILE__, __LINE__); };
    return report;
}

// Answers the next modal window that `wanted` accepts (any, when none is
// given) with `answer` once it shows. Looks again at each turn of the event
// loop, at most `tries` times; a window that never comes fails the test and
// leaves no answer waiting for the next test's windows.
inline void WhenModal(std::function<void(QWidget*)> answer, int tries = kModalTries,
                      std::function<bool(QWidget*)> wanted = {}) {
    QTimer::singleShot(0, [answer, tries, wanted] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && (!wanted || wanted(w))) answer(w);
        else if (tries > 1) WhenModal(answer, tries - 1, wanted);
        else ModalNeverShown()("no modal window showed for the answer waiting for one");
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
