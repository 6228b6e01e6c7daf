/*
 * Builds a QMenuBar from the menu model and keeps its actions matching the model's items.
 * Construction walks the item tree once, creating an action per item and filing it under the
 * item's name; from then on subscription callbacks find the action by that name and refresh it. A
 * chosen action travels the other way, by name into the model's Choose(), after which its state is
 * read back. The model is used only while its alive token holds, and the quit behaviour is one
 * function shared by every bar.
 */
#include "app/ui/menu_bar_view.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QPointer>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_menu.h"
#include "app/shortcut_text.h"

namespace app::ui {

namespace {

// Empty until SetQuitAction() fills it; while it is empty, RequestQuit() closes the windows
// instead.
std::function<void()>& QuitAction() {
    static std::function<void()> quit;
    return quit;
}

void RequestQuit() {
    if (QuitAction()) {
        QuitAction()();
        return;
    }
    // Queued, so that the menu has finished its own event before windows close.
    QMetaObject::invokeMethod(qApp, [] { QApplication::closeAllWindows(); }, Qt::QueuedConnection);
}

// Keeps one QMenuBar in step with the model. Owned by the bar it fills.
class MenuBarView final : public QObject {
public:
    MenuBarView(MainMenu& menu, QMenuBar* bar) : QObject(bar), mMenu(menu), mAlive(menu.Bar().AliveToken()) {
        // Every title gets an access key (Alt and its letter).
        std::vector<std::string> texts;
        for (const auto& title : menu.Bar().Menus()) texts.push_back(title->Text());
        // The titles are passed together and come back matched by position: the loop below pairs
        // texts[k] with the k-th menu, so both loops must walk Menus() in the same order.
        texts = TitlesWithAccessKeys(texts);
        std::size_t k = 0;
        for (const auto& title : menu.Bar().Menus()) AddMenu(bar, *title, texts[k++]);
        mSubscription = menu.Bar().Subscribe([this](const MenuItem& item) { Show(item); });
    }

    ~MenuBarView() override {
        // The subscribed lambda holds this view's pointer, so a living model must drop it before
        // the view goes.
        if (!mAlive.expired()) mMenu.Bar().Unsubscribe(mSubscription);
    }

private:
    void AddMenu(QMenuBar* bar, const MenuItem& title, const std::string& text) {
        QMenu* menu = bar->addMenu(QString::fromStdString(text));
        menu->setObjectName(QString::fromStdString(title.Name()));
        menu->menuAction()->setObjectName(QString::fromStdString(title.Name()));
        // The menu system's update pass, before the menu shows.
        connect(menu, &QMenu::aboutToShow, this, [this] {
            if (!mAlive.expired()) mMenu.Update();
        });
        mActions[title.Name()] = menu->menuAction();
        AddChildren(menu, title);
        Show(title);
    }

    void AddChildren(QMenu* menu, const MenuItem& parent) {
        for (const auto& child : parent.Children()) {
            const MenuItem& item = *child;
            QAction* action = nullptr;
            // Children are tested first, so an item that has them becomes a submenu and gets no
            // triggered handler, shortcut or check box.
            if (item.HasChildren()) {
                QMenu* sub = menu->addMenu(QString::fromStdString(item.Text()));
                sub->setObjectName(QString::fromStdString(item.Name()));
                action = sub->menuAction();
                action->setObjectName(QString::fromStdString(item.Name()));
                mActions[item.Name()] = action;
                AddChildren(sub, item);
            } else if (item.IsSeparator()) {
                action = menu->addSeparator();
                action->setObjectName(QString::fromStdString(item.Name()));
                mActions[item.Name()] = action;
            } else {
                action = menu->addAction(QString::fromStdString(item.Text()));
                action->setObjectName(QString::fromStdString(item.Name()));
                // NoRole stops Qt from guessing a role from the item's text and moving it to the
                // application menu on macOS.
                action->setMenuRole(item.IsQuitItem() ? QAction::QuitRole : QAction::NoRole);
                if (!item.Shortcut().empty())
                    action->setShortcut(QKeySequence::fromString(
                        QString::fromStdString(PortableShortcut(item.Shortcut())), QKeySequence::PortableText));
                action->setCheckable(item.IsCheckItem());
                const std::string name = item.Name();
                const bool quit = item.IsQuitItem();
                // Name and quit flag are captured by value, so the handler holds no reference to
                // the model's item.
                connect(action, &QAction::triggered, this, [this, name, quit] { Chosen(name, quit); });
                mActions[name] = action;
            }
            Show(item);
        }
    }

    void Chosen(const std::string& name, bool quit) {
        if (mAlive.expired()) return;
        // Turns null if the handler destroys this view, which is tested before any member is
        // touched again.
        QPointer<MenuBarView> self(this);
        mMenu.Choose(name);
        // Qt has already flipped a checkable action; the model's mark is the only
        // truth, so show it again whatever the handler did. The handler may have
        // closed the window and this bar with it.
        if (!self || mAlive.expired()) {
            if (quit) RequestQuit();
            return;
        }
        if (const MenuItem* item = mMenu.Bar().FindByName(name)) Show(*item);
        if (quit) RequestQuit();
    }

    void Show(const MenuItem& item) {
        auto it = mActions.find(item.Name());
        if (it == mActions.end() || !it->second) return;
        QAction* action = it->second;
        action->setVisible(item.Visible());
        action->setEnabled(mMenu.IsActive(item));
        // setChecked() emits toggled but not triggered, so showing a mark never runs Chosen()
        // again.
        if (action->isCheckable()) action->setChecked(item.Checked());
    }

    MainMenu& mMenu;
    std::weak_ptr<const bool> mAlive;
    int mSubscription = 0;
    std::map<std::string, QPointer<QAction>> mActions;
};

}  // namespace

QMenuBar* BuildMenuBar(MainMenu& menu, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    bar->setObjectName(QStringLiteral("frmMainMenu"));
    // The bar is the view's QObject parent and deletes it, so no pointer is kept here.
    new MenuBarView(menu, bar);
    return bar;
}

void InstallMenuBar(QMainWindow* window, MainMenu& menu) { window->setMenuBar(BuildMenuBar(menu, window)); }

// Passing an empty function brings back the default closing of all windows.
void SetQuitAction(std::function<void()> quit) { QuitAction() = std::move(quit); }

}  // namespace app::ui
