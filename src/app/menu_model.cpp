/*
 * Keeps the bar as a tree: each item owns its children and points back to its parent, and the bar
 * owns the top level. Lookups go by path, one level per step, or by name through a depth-first
 * walk of the whole tree, which is also how appending keeps names unique. The state setters ignore
 * a value already in place and otherwise notify the observers.
 */
#include "app/menu_model.h"

#include <algorithm>
#include <stdexcept>

namespace app {

namespace {

MenuItem* FindIn(const std::vector<std::unique_ptr<MenuItem>>& items, std::string_view name) {
    for (const auto& item : items)
        if (item->Name() == name) return item.get();
    return nullptr;
}

// An empty path yields null, not the bar itself, so Append() with an empty path throws.
MenuItem* FindPath(const std::vector<std::unique_ptr<MenuItem>>& menus, std::initializer_list<std::string_view> path) {
    const std::vector<std::unique_ptr<MenuItem>>* level = &menus;
    MenuItem* found = nullptr;
    for (const auto& step : path) {
        found = FindIn(*level, step);
        if (!found) return nullptr;
        level = &found->Children();
    }
    return found;
}

// Calls fn before descending and iterates the live vectors, so fn must not add items to a level
// being walked.
void Walk(const std::vector<std::unique_ptr<MenuItem>>& items, const std::function<void(MenuItem&)>& fn) {
    for (const auto& item : items) {
        fn(*item);
        Walk(item->Children(), fn);
    }
}

}  // namespace

MenuItem* MenuItem::Child(std::string_view name) const { return FindIn(mChildren, name); }

MenuBar::MenuBar() = default;
MenuBar::~MenuBar() = default;

MenuItem& MenuBar::AppendMenu(MenuItemSpec spec) {
    if (FindByName(spec.name)) throw std::logic_error("menu item name taken: " + spec.name);
    mMenus.push_back(std::make_unique<MenuItem>(std::move(spec), nullptr));
    MenuItem& item = *mMenus.back();
    // Set directly instead of through SetEnabled(), so building a menu notifies nobody.
    item.mEnabled = item.AutoEnabled();
    return item;
}

MenuItem& MenuBar::Append(std::initializer_list<std::string_view> parentPath, MenuItemSpec spec) {
    MenuItem* parent = FindPath(mMenus, parentPath);
    if (!parent) throw std::logic_error("menu item parent missing for " + spec.name);
    if (FindByName(spec.name)) throw std::logic_error("menu item name taken: " + spec.name);
    // Items live on the heap, so references handed out earlier stay valid when this vector grows.
    parent->mChildren.push_back(std::make_unique<MenuItem>(std::move(spec), parent));
    MenuItem& item = *parent->mChildren.back();
    // Until the first update pass an item that is not auto-enabled stays disabled,
    // as the menu system would leave it.
    item.mEnabled = item.AutoEnabled();
    return item;
}

MenuItem* MenuBar::Find(std::initializer_list<std::string_view> path) const { return FindPath(mMenus, path); }

MenuItem* MenuBar::FindByName(std::string_view name) const {
    MenuItem* found = nullptr;
    ForEach([&](MenuItem& item) {
        if (!found && item.Name() == name) found = &item;
    });
    return found;
}

std::vector<std::string> MenuBar::PathOf(const MenuItem& item) {
    std::vector<std::string> path;
    for (const MenuItem* at = &item; at; at = at->Parent()) path.push_back(at->Name());
    std::reverse(path.begin(), path.end());
    return path;
}

void MenuBar::SetChecked(MenuItem& item, bool checked) {
    if (item.mChecked == checked) return;
    item.mChecked = checked;
    NotifyChanged(item);
}

void MenuBar::SetEnabled(MenuItem& item, bool enabled) {
    if (item.mEnabled == enabled) return;
    item.mEnabled = enabled;
    NotifyChanged(item);
}

void MenuBar::Update() {
    // An item with autoEnabled false that the enabler turns on through SetEnabled() flips twice in
    // every later pass, to false here and back to true below, so observers hear of it two times.
    ForEach([this](MenuItem& item) { SetEnabled(item, item.AutoEnabled()); });
    if (mEnabler) mEnabler();
}

int MenuBar::Subscribe(Observer observer) {
    int id = mNextObserver++;
    mObservers.emplace_back(id, std::move(observer));
    return id;
}

void MenuBar::Unsubscribe(int id) {
    std::erase_if(mObservers, [id](const auto& entry) { return entry.first == id; });
}

void MenuBar::NotifyChanged(const MenuItem& item) {
    // A copy, so that an observer may subscribe or unsubscribe while being told.
    auto observers = mObservers;
    // An observer removed during this round is still called from the copy; one added is first told
    // at the next notification.
    for (const auto& [id, observer] : observers) observer(item);
}

void MenuBar::ForEach(const std::function<void(MenuItem&)>& fn) const { Walk(mMenus, fn); }

}  // namespace app
