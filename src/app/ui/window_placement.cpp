#include "app/ui/window_placement.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLayout>
#include <QList>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSizeGrip>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "app/ui/message_box_fit.h"

namespace app::ui {

namespace {

// The largest size and the farthest place a window may take.
constexpr int kMaxSize = 32000;

// The kinds of top-level widget that are windows and dialogs; menus, lists
// dropped from a box, tool tips and the like are placed by Qt beside what
// opened them.
bool IsPlaced(const QWidget& w) {
    if (!w.isWindow()) return false;
    switch (w.windowType()) {
        case Qt::Window:
        case Qt::Dialog:
        case Qt::Sheet:
        case Qt::Tool:
            return true;
        default:
            return false;
    }
}

QMargins FrameOf(const QWidget& w) {
    const QRect outer = w.frameGeometry();
    const QRect inner = w.geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

ScreenArea AreaOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// A rectangle in `to`'s terms: the frame's corner and the content's size, or
// the content's corner and size. `offset` is the content's corner less the
// frame's.
QRect InTerms(const QRect& r, Corner from, Corner to, const QPoint& offset) {
    if (from == to) return r;
    return r.translated(to == Corner::Content ? offset : -offset);
}

// What the placement knows of a window.
struct Record {
    Corner corner = Corner::Frame;  // the terms of `wanted` and `asked`
    bool restored = false;          // `wanted` is a stored place
    QRect wanted;                   // the stored place, or where it stood before it was first fitted; the
                                    // user's own size once they have chosen one
    QRect asked;                    // what is fitted when the frame is known: `wanted`, in the size the
                                    // program last gave the window
    QRect fitted;                   // frame corner and size, as the last fitting (or the program) left it
    bool placed = false;
    bool framed = false;            // fitted with the frame it really has
    bool prepared = false;          // its content made to fit
};

class Fitter final : public QObject {
public:
    static Fitter& Instance() {
        static QPointer<Fitter> fitter;
        if (!fitter) {
            fitter = new Fitter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(fitter);
            // The desktop's own file dialogs are windows of another program,
            // beyond the reach of this placement.
            QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
        }
        return *fitter;
    }

    Record& RecordOf(const QWidget& w) {
        auto found = mRecords.find(&w);
        if (found != mRecords.end()) return *found;
        connect(&w, &QObject::destroyed, this, [this, key = &w] { mRecords.remove(key); });
        return mRecords[&w];
    }

    // The screen of the window a window opening now belongs to.
    QScreen* OpeningScreen() const {
        if (const QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return active->screen();
        for (const QPointer<QWidget>& shown : mShown) {
            if (shown && shown->isVisible()) return shown->screen();
        }
        return QGuiApplication::primaryScreen();
    }

    const Record* Find(const QWidget& w) const {
        const auto found = mRecords.constFind(&w);
        return found == mRecords.constEnd() ? nullptr : &*found;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                // The widget hears of its showing first, before its own
                // handler sizes it (a message box) or centres it on its
                // parent (a dialog); its window hears last, before it reaches
                // the screen.
                if (watched->isWidgetType()) {
                    auto* w = static_cast<QWidget*>(watched);
                    if (IsPlaced(*w)) Prepare(*w);
                } else if (watched->isWindowType()) {
                    if (QWidget* w = WidgetOf(static_cast<QWindow*>(watched)); w && IsPlaced(*w)) {
                        const Record* r = Find(*w);
                        Place(*w, !r || !r->placed);
                    }
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
                if (!mPlacing && watched->isWidgetType()) {
                    auto* w = static_cast<QWidget*>(watched);
                    if (!w->isWindow() || !w->isVisible() || !IsPlaced(*w)) break;
                    const Record* r = Find(*w);
                    if (!r || !r->placed) break;
                    if (!r->framed && !FrameOf(*w).isNull()) {
                        // Fitted again once, when the window manager's frame is first known.
                        Place(*w, true);
                    } else if (event->type() == QEvent::Resize && !event->spontaneous()) {
                        // The window system's resizes are the user's (or the
                        // window manager's); one the program makes itself is
                        // fitted again.
                        Resized(*w, static_cast<QResizeEvent*>(event)->oldSize());
                    }
                }
                break;
            case QEvent::Expose:
                // A window manager that frames a window where it stands
                // sends no move: the frame is known by the time it shows.
                if (!mPlacing && watched->isWindowType()) {
                    if (QWidget* w = WidgetOf(static_cast<QWindow*>(watched)); w && IsPlaced(*w)) PlaceWhenFramed(*w);
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    using QObject::QObject;

    static QWidget* WidgetOf(const QWindow* window) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->windowHandle() == window) return w;
        }
        return nullptr;
    }

    // The window `w` belongs to: its parent's, the active one, or else the
    // first the application showed that is still up.
    QWidget* HomeWindow(const QWidget& w) const {
        if (QWidget* parent = w.parentWidget(); parent && parent->window()->isVisible()) return parent->window();
        if (QWidget* active = QApplication::activeWindow(); active && active != &w && active->isVisible()) return active;
        for (const QPointer<QWidget>& shown : mShown) {
            if (shown && shown != &w && shown->isVisible()) return shown;
        }
        return nullptr;
    }

    QScreen* HomeScreen(const QWidget& w) const {
        if (const QWidget* home = HomeWindow(w)) {
            if (QScreen* screen = home->screen()) return screen;
        }
        return QGuiApplication::primaryScreen();
    }

    // The window's frame; before the window manager has framed it, the frame
    // the window it belongs to has, or any framed window's.
    QMargins FrameFor(const QWidget& w) const {
        if (const QMargins own = FrameOf(w); !own.isNull()) return own;
        if (const QWidget* home = HomeWindow(w); home && !FrameOf(*home).isNull()) return FrameOf(*home);
        for (const QPointer<QWidget>& shown : mShown) {
            if (shown && shown != &w && shown->isVisible() && !FrameOf(*shown).isNull()) return FrameOf(*shown);
        }
        return {};
    }

    // The room the content has on the screen the window opens on.
    QSize Room(const QWidget& w) const {
        const QScreen* screen = HomeScreen(w);
        if (!screen) return {kMaxSize, kMaxSize};
        const QMargins frame = FrameFor(w);
        const QSize area = screen->availableGeometry().size();
        return {std::max(0, area.width() - frame.left() - frame.right()),
                std::max(0, area.height() - frame.top() - frame.bottom())};
    }

    // Before the window's own handler runs: its content made to fit.
    void Prepare(QWidget& w) {
        Record& r = RecordOf(w);
        if (r.prepared) return;
        r.prepared = true;
        if (auto* box = qobject_cast<QMessageBox*>(&w)) {
            // A message box sizes itself to its text in its own handler.
            FitMessageBox(*box);
            return;
        }
        Reach(w);
    }

    // The scrolling area that fitting put the window's content in, or null.
    static QScrollArea* ScrollOf(const QWidget& w) {
        return w.findChild<QScrollArea*>(QStringLiteral("fittedScroll"));
    }

    // The window's content put in a scrolling area where it needs more room
    // than the screen has, so every control stays within reach. Content placed
    // by hand that scrolls already reaches as far as the program has since
    // moved or grown its controls.
    void Reach(QWidget& w) {
        if (qobject_cast<QMessageBox*>(&w)) return;
        if (const QScrollArea* scroll = ScrollOf(w)) {
            QWidget* content = scroll->widget();
            if (content && !content->layout() && content->objectName() == QStringLiteral("fittedContent")) {
                content->setMinimumSize(Needed(*content));
            }
            return;
        }
        const QSize room = Room(w);
        const QSize needed = Needed(w);
        if (needed.width() > room.width() || needed.height() > room.height()) Scroll(w);
    }

    // The program has resized a window that shows: a size the user had chosen
    // before is kept as theirs, the program's is what the window asks for from
    // now on, and the window is fitted again where it no longer shows whole.
    void Resized(QWidget& w, const QSize& before) {
        Record& r = RecordOf(w);
        if (before.isValid() && before != r.fitted.size()) r.wanted.setSize(before);
        r.asked.setSize(w.size());
        mPlacing = true;
        Reach(w);
        mPlacing = false;
        const QScreen* screen = w.screen();
        const QMargins frame = FrameFor(w);
        const QRect outer = QRect(w.pos(), w.size()).marginsAdded(frame);
        if (screen && !screen->availableGeometry().contains(outer)) {
            Place(w, false, screen);
        } else {
            r.fitted.setSize(w.size());
        }
    }

    // The least room the window's content needs: what its layout needs; for
    // a window without one, its minimum and the controls placed by hand where
    // they stand (a control that fills the window follows its size).
    static QSize Needed(const QWidget& w) {
        if (const QLayout* layout = w.layout()) return layout->totalMinimumSize();
        QSize needed = w.minimumSize();
        for (const QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isWindow() || child->isHidden() || child->geometry() == w.rect()) continue;
            const QRect place = child->geometry();
            needed = needed.expandedTo(
                {place.right() + 1 + std::max(0, place.left()), place.bottom() + 1 + std::max(0, place.top())});
        }
        return needed;
    }

    // The window's content moved into a scrolling area, which can be as small
    // as the screen needs.
    static void Scroll(QWidget& w) {
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("fittedScroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        if (auto* main = qobject_cast<QMainWindow*>(&w)) {
            QWidget* central = main->centralWidget();
            // A central widget that scrolls already shrinks as it must.
            if (!central || qobject_cast<QAbstractScrollArea*>(central)) {
                delete scroll;
                return;
            }
            main->takeCentralWidget();
            scroll->setWidget(central);
            main->setCentralWidget(scroll);
            scroll->show();
            return;
        }
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("fittedContent"));
        QWidget* bar = nullptr;
        const bool laidOut = w.layout() != nullptr;
        if (QLayout* layout = w.layout()) {
            // A menu bar stays at the top of the window.
            bar = layout->menuBar();
            if (bar) layout->setMenuBar(nullptr);
            content->setLayout(layout);  // the layout and its widgets leave the window
        } else {
            // Controls placed by hand keep their places in content of the
            // window's size.
            content->setMinimumSize(w.size().expandedTo(Needed(w)));
        }
        for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child == bar || child->isWindow() || qobject_cast<QSizeGrip*>(child)) continue;
            const bool hidden = child->isHidden();
            const QRect place = child->geometry();
            child->setParent(content);
            child->setGeometry(place);
            child->setVisible(!hidden);
        }
        // The window's own minimum gives way to the scrolling area's.
        if (!laidOut) w.setMinimumSize(0, 0);
        auto* layout = new QVBoxLayout(&w);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        if (bar) layout->setMenuBar(bar);
        scroll->setParent(&w);
        scroll->setWidget(content);
        layout->addWidget(scroll);
        scroll->show();
        layout->activate();
    }

    void PlaceWhenFramed(QWidget& w) {
        if (!w.isVisible()) return;
        const Record* r = Find(w);
        if (r && r->placed && !r->framed && !FrameOf(w).isNull()) Place(w, true);
    }

    // As the window reaches the screen, and again when its frame is known:
    // moved and shrunk onto the screen. Its first fitting, and the one with
    // its real frame, start from where it was put (`fresh`); later showings
    // from where it is.
    // `on`: the one screen to keep to (a window that shows already stays on
    // its own).
    void Place(QWidget& w, bool fresh, const QScreen* on = nullptr) {
        Record& r = RecordOf(w);
        if (!r.placed) {
            mShown.removeAll(nullptr);
            mShown.append(&w);
            if (!r.restored) {
                r.corner = Corner::Frame;
                r.wanted = QRect(w.pos(), w.size());
            }
            r.asked = r.wanted;
        }
        // What grew in its own showing is laid out by now.
        mPlacing = true;
        Reach(w);
        mPlacing = false;
        const QMargins frame = FrameFor(w);
        const QRect start = fresh ? InTerms(r.asked, r.corner, Corner::Frame, QPoint(frame.left(), frame.top()))
                                  : QRect(w.pos(), w.size());
        const WindowPlace place{start.x(), start.y(), start.width(), start.height()};

        // A window restored at a stored place keeps to the screen that shows
        // most of it; every other opens on the screen of the window it
        // belongs to.
        std::vector<ScreenArea> screens;
        const QScreen* home = on ? on : HomeScreen(w);
        if (home) screens.push_back(AreaOf(home->availableGeometry()));
        if (!on && (r.restored || !home)) {
            for (const QScreen* screen : QGuiApplication::screens()) {
                if (screen != home) screens.push_back(AreaOf(screen->availableGeometry()));
            }
        }
        const FrameMargins margins{frame.left(), frame.top(), frame.right(), frame.bottom()};
        if (!screens.empty()) {
            // A minimum size larger than the screen gives way to it.
            const ScreenArea& on = screens[ScreenShowingMost(place, screens, margins)];
            const QSize room(std::max(0, on.width - frame.left() - frame.right()),
                             std::max(0, on.height - frame.top() - frame.bottom()));
            if (w.minimumWidth() > room.width() || w.minimumHeight() > room.height()) {
                w.setMinimumSize(w.minimumSize().boundedTo(room));
            }
        }
        const WindowPlace fitted =
            FitToScreens(place, screens, margins, {w.minimumWidth(), w.minimumHeight(), kMaxSize});

        mPlacing = true;
        const QSize size(static_cast<int>(fitted.width), static_cast<int>(fitted.height));
        if (w.size() != size) w.resize(size);
        const QPoint corner(static_cast<int>(fitted.left), static_cast<int>(fitted.top));
        if (FrameOf(w).isNull() && !frame.isNull()) {
            // Before the window manager frames the window, Qt takes a frame's
            // corner as the content's: the content is put where it will sit
            // inside the frame it is expected to get.
            const QRect content(corner + QPoint(frame.left(), frame.top()), w.size());
            if (w.geometry() != content) w.setGeometry(content);
        } else if (w.pos() != corner) {
            w.move(corner);
        }
        mPlacing = false;
        // Where the frame is to be, as the window manager will show it.
        r.fitted = QRect(FrameOf(w).isNull() ? corner : w.pos(), w.size());
        r.placed = true;
        r.framed = !FrameOf(w).isNull();
    }

    QHash<const QWidget*, Record> mRecords;
    QList<QPointer<QWidget>> mShown;  // in the order they first showed
    bool mPlacing = false;
};

}  // namespace

void FitEveryWindow() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) Fitter::Instance();
}

void RestorePlace(QWidget& window, const WindowPlace& stored, Corner corner) {
    const int most = std::min(kMaxSize, std::max(window.maximumWidth(), window.maximumHeight()));
    const WindowPlace p =
        FitToScreens(stored, {}, {}, {window.minimumWidth(), window.minimumHeight(), std::max(most, 1)});
    const QRect place(static_cast<int>(p.left), static_cast<int>(p.top), static_cast<int>(p.width),
                      static_cast<int>(p.height));
    if (corner == Corner::Content) {
        window.setGeometry(place);
    } else {
        window.resize(place.size());
        window.move(place.topLeft());
    }
    FitEveryWindow();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    Record& r = Fitter::Instance().RecordOf(window);
    r.corner = corner;
    r.restored = true;
    r.wanted = place;
    r.asked = place;
}

QRect OpeningScreen() {
    const QScreen* screen = qobject_cast<QApplication*>(QCoreApplication::instance())
                                ? Fitter::Instance().OpeningScreen()
                                : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

WindowPlace ChosenPlace(const QWidget& window, Corner corner) {
    const QRect now = corner == Corner::Frame ? QRect(window.pos(), window.size()) : window.geometry();
    WindowPlace chosen{now.x(), now.y(), now.width(), now.height()};
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return chosen;
    const Record* r = Fitter::Instance().Find(window);
    if (!r || !r->placed) return chosen;
    const QPoint offset = window.geometry().topLeft() - window.pos();
    const QRect fitted = InTerms(r->fitted, Corner::Frame, corner, offset);
    const QRect wanted = InTerms(r->wanted, r->corner, corner, offset);
    if (now.size() == fitted.size()) {
        chosen.width = wanted.width();
        chosen.height = wanted.height();
    }
    if (now.topLeft() == fitted.topLeft()) {
        chosen.left = wanted.x();
        chosen.top = wanted.y();
    }
    return chosen;
}

}  // namespace app::ui

namespace {

// Every application the windows are part of fits them, the program's own and
// a test's alike.
void FitEveryWindowAtStart() { app::ui::FitEveryWindow(); }
Q_COREAPP_STARTUP_FUNCTION(FitEveryWindowAtStart)

}  // namespace
