// A menu bar as plain data: named items with texts, shortcut texts, check marks
// and enabled states, arranged as menus, submenus and items.
//
// The model knows nothing of a GUI toolkit. Commands read and set check marks and
// enabled states by item name; a window shows a view of the model (app/ui) and
// hears of every change through the observers. A check mark lives here only: a
// view shows it and never keeps a state of its own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What a builder says about one item.
struct MenuItemSpec {
    std::string name;             // unique within the bar
    std::string text;             // "-" makes a separator; "&" marks an access key
    std::string shortcut;         // "Cmd+Shift+D" style, or empty
    bool autoEnabled = true;      // enabled by every update pass by itself
    std::optional<int> index;     // handed to the item's handler when set
    bool checkItem = false;       // the item shows a check mark when checked
    bool quitItem = false;        // the application-quit item: its own action quits
};

class MenuItem {
public:
    explicit MenuItem(MenuItemSpec spec, MenuItem* parent) : mSpec(std::move(spec)), mParent(parent) {}

    const std::string& Name() const { return mSpec.name; }
    const std::string& Text() const { return mSpec.text; }
    const std::string& Shortcut() const { return mSpec.shortcut; }
    bool AutoEnabled() const { return mSpec.autoEnabled; }
    const std::optional<int>& Index() const { return mSpec.index; }
    bool IsCheckItem() const { return mSpec.checkItem; }
    bool IsQuitItem() const { return mSpec.quitItem; }
    bool Visible() const { return mVisible; }
    bool Checked() const { return mChecked; }
    bool Enabled() const { return mEnabled; }

    bool IsSeparator() const { return mSpec.text == "-"; }
    bool HasChildren() const { return !mChildren.empty(); }
    // Items that lead to a command: no children and not a separator.
    bool Routes() const { return !HasChildren() && !IsSeparator(); }

    MenuItem* Parent() const { return mParent; }
    const std::vector<std::unique_ptr<MenuItem>>& Children() const { return mChildren; }
    // The direct child of that name, or null; never searches deeper.
    MenuItem* Child(std::string_view name) const;

private:
    friend class MenuBar;
    MenuItemSpec mSpec;
    MenuItem* mParent;
    bool mVisible = true;
    bool mChecked = false;
    bool mEnabled = true;
    std::vector<std::unique_ptr<MenuItem>> mChildren;
};

class MenuBar {
public:
    using Observer = std::function<void(const MenuItem&)>;

    MenuBar();
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // --- building ---
    // Appends a menu title to the bar.
    MenuItem& AppendMenu(MenuItemSpec spec);
    // Appends an item at the end of the parent found by path from the bar (the
    // menu's name, then a submenu's name). Throws std::logic_error when the parent
    // is missing or the name is taken: both are mistakes in a builder table.
    MenuItem& Append(std::initializer_list<std::string_view> parentPath, MenuItemSpec spec);

    // --- finding ---
    const std::vector<std::unique_ptr<MenuItem>>& Menus() const { return mMenus; }
    // One level at a time, each step among the direct children of the last:
    // Find({"ZARADovoMenu", "ZARADovoSerialPort", "SerialPort19200"}). Null when
    // any step fails.
    MenuItem* Find(std::initializer_list<std::string_view> path) const;
    // The item of that name wherever it stands in the bar (names are unique).
    MenuItem* FindByName(std::string_view name) const;
    // The names from the bar down to the item: {"FileMenu", "FileViewAsMode", "ViewAsModeMode0"}.
    static std::vector<std::string> PathOf(const MenuItem& item);

    // --- state ---
    void SetChecked(MenuItem& item, bool checked);
    void SetEnabled(MenuItem& item, bool enabled);

    // The update pass the menu system runs before a menu shows: auto-enabled
    // items become enabled, the others disabled, and then the enabler (the
    // application object's menu enabling) sets what it governs.
    void Update();
    void SetEnabler(std::function<void()> enabler) { mEnabler = std::move(enabler); }

    // --- observers ---
    // Called after any change of an item's check mark or enabled state, and when
    // NotifyChanged() is called for an item.
    int Subscribe(Observer observer);
    void Unsubscribe(int id);
    void NotifyChanged(const MenuItem& item);
    // Stays true while the bar exists; views hold it weakly so that they can
    // outlive the bar without touching it.
    std::weak_ptr<const bool> AliveToken() const { return mAlive; }

    // Every item of the bar in display order, menus first, depth first.
    void ForEach(const std::function<void(MenuItem&)>& fn) const;

private:
    std::vector<std::unique_ptr<MenuItem>> mMenus;
    std::vector<std::pair<int, Observer>> mObservers;
    int mNextObserver = 1;
    std::function<void()> mEnabler;
    std::shared_ptr<const bool> mAlive = std::make_shared<const bool>(true);
};

}  // namespace app
