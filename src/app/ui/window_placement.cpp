#include "app/ui/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace app::ui {

namespace {

ScreenArea AreaOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

void Apply(QWidget& window, const WindowPlace& stored, Corner corner, const SizeLimits& limits,
           const FrameMargins& frame) {
    WindowPlace p = stored;
    if (corner == Corner::Content) {
        p.left -= frame.left;
        p.top -= frame.top;
    }
    const WindowPlace fitted = FitToScreens(p, ScreenAreas(), frame, limits);
    const QSize size(static_cast<int>(fitted.width), static_cast<int>(fitted.height));
    if (corner == Corner::Content) {
        // setGeometry() places the content's corner, whether or not the frame
        // is known yet.
        const QRect content(QPoint(static_cast<int>(fitted.left + frame.left), static_cast<int>(fitted.top + frame.top)),
                            size);
        if (window.geometry() != content) window.setGeometry(content);
        return;
    }
    if (window.size() != size) window.resize(size);
    // move() places the frame's corner of a top-level window.
    const QPoint place(static_cast<int>(fitted.left), static_cast<int>(fitted.top));
    if (window.pos() != place) window.move(place);
}

// Fits the window again, frame and all, the first time the frame is known,
// then goes.
class FitWhenFramed : public QObject {
public:
    FitWhenFramed(QWidget& window, const WindowPlace& stored, Corner corner, const SizeLimits& limits)
        : QObject(&window), mWindow(window), mStored(stored), mCorner(corner), mLimits(limits) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (watched != &mWindow || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize)) {
            return false;
        }
        const QRect outer = mWindow.frameGeometry();
        const QRect inner = mWindow.geometry();
        const FrameMargins frame{inner.left() - outer.left(), inner.top() - outer.top(),
                                 outer.right() - inner.right(), outer.bottom() - inner.bottom()};
        if (!mWindow.isVisible() || !(frame.left || frame.top || frame.right || frame.bottom)) return false;
        mWindow.removeEventFilter(this);
        Apply(mWindow, mStored, mCorner, mLimits, frame);
        deleteLater();
        return false;
    }

private:
    QWidget& mWindow;
    WindowPlace mStored;
    Corner mCorner;
    SizeLimits mLimits;
};

}  // namespace

std::vector<ScreenArea> ScreenAreas() {
    std::vector<ScreenArea> areas;
    const QScreen* main = QGuiApplication::primaryScreen();
    if (main) areas.push_back(AreaOf(main->availableGeometry()));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != main) areas.push_back(AreaOf(screen->availableGeometry()));
    }
    return areas;
}

void PlaceOnScreens(QWidget& window, const WindowPlace& stored, Corner corner, const SizeLimits& limits) {
    Apply(window, stored, corner, limits, {});
    new FitWhenFramed(window, stored, corner, limits);
}

}  // namespace app::ui
