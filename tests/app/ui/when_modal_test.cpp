// The tests' answerer of modal windows: it answers the window that shows, and
// when none shows it gives up after its tries and says so, instead of waiting
// on and answering some later test's window.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "support/ui/qtest_main.h"
#include "support/ui/when_modal.h"

class WhenModalTest : public QObject {
    Q_OBJECT

    std::vector<std::string> mNeverShown;

    // Turns of the event loop, as many as a test would give it.
    static void Turn(int times) {
        for (int i = 0; i < times; ++i) QCoreApplication::processEvents();
    }

private slots:
    void init() {
        mNeverShown.clear();
        testsupport::ModalNeverShown() = [this](const char* what) { mNeverShown.emplace_back(what); };
    }

    void answers_the_window_that_shows() {
        QDialog dialog;
        bool answered = false;
        testsupport::WhenModal([&](QWidget* w) {
            answered = w == &dialog;
            dialog.accept();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(answered);
        QVERIFY(mNeverShown.empty());
    }

    void passes_over_windows_it_does_not_want() {
        QDialog first, second;
        QWidget* answered = nullptr;
        testsupport::WhenModal([&](QWidget* w) { answered = w; static_cast<QDialog*>(w)->accept(); },
                               testsupport::kModalTries, [&](QWidget* w) { return w == &second; });
        // The first window closes by itself after a while and opens the second.
        QTimer::singleShot(0, &first, [&] {
            QTimer::singleShot(0, &first, [&] {
                second.exec();
                first.accept();
            });
        });
        first.exec();
        QCOMPARE(answered, static_cast<QWidget*>(&second));
        QVERIFY(mNeverShown.empty());
    }

    void gives_up_and_says_so_when_no_window_shows() {
        bool answered = false;
        testsupport::WhenModal([&](QWidget*) { answered = true; }, 50);
        Turn(60);
        QCOMPARE(mNeverShown.size(), std::size_t{1});
        // A window of a later step is not answered by the stale answer.
        QDialog later;
        QTimer::singleShot(0, &later, [&] { later.reject(); });
        later.exec();
        QVERIFY(!answered);
        QCOMPARE(mNeverShown.size(), std::size_t{1});
    }

    void the_default_limit_ends() {
        testsupport::WhenModal([](QWidget*) {});
        Turn(testsupport::kModalTries + 10);
        QCOMPARE(mNeverShown.size(), std::size_t{1});
    }
};

SECTROVE_QTEST_MAIN(WhenModalTest)
#include "when_modal_test.moc"
