// Ends the event loop once a window has been painted for the first time: where
// the start-up benchmark stops the clock, the same for the program and for its
// yardstick (bench/startup_trivial_window.cpp).
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

namespace startup {

class QuitAfterFirstPaint final : public QObject {
public:
    // Watches every paint event of the application for one of `window` or of a
    // widget inside it. Owned by the window.
    explicit QuitAfterFirstPaint(QWidget* window) : QObject(window), mWindow(window) {
        QCoreApplication::instance()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!mSeen && event->type() == QEvent::Paint && watched->isWidgetType()) {
            const auto* widget = static_cast<const QWidget*>(watched);
            if (widget == mWindow || mWindow->isAncestorOf(widget)) {
                mSeen = true;
                // Queued: a window paints all its widgets and flushes the
                // result in one pass, which ends before this runs. exit(), not
                // quit(): quitting closes the windows, and the program's
                // asks about its unsaved blank disc.
                QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
            }
        }
        return false;
    }

private:
    QWidget* mWindow;
    bool mSeen = false;
};

}  // namespace startup
