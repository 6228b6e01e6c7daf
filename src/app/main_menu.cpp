/*
 * Joins the menu bar, the handler registry and the core's option interface. Construction fills the
 * bar and then registers the option toggles; a later choice finds the item by name, checks that it
 * is active and calls the handler named after it. Check marks are kept on the bar's items, so the
 * core reads and sets the same marks the menu holds.
 */
#include "app/main_menu.h"

#include <memory>

#include "app/options.h"

namespace app {

MainMenu::MainMenu() {
    BuildDiscMenu(mBar);
    BuildCFCardMenu(mBar);
    BuildDirectoryMenu(mBar);
    BuildFileMenu(mBar);
    BuildOptionsMenu(mBar);
    BuildZARADovoMenu(mBar);
    BuildHelpMenu(mBar);
    RegisterOptionToggles(*this);
}

MainMenu::~MainMenu() {
    // Never leave the core reading options through a dead menu.
    if (host::Current().options == this) {
        // Works on a copy of the installed services, so only the options pointer is cleared and
        // the others go back unchanged.
        host::Services s = host::Current();
        s.options = nullptr;
        host::Install(s);
    }
}

void MainMenu::Register(const std::string& handlerName, HandlerRegistry::Handler handler) {
    mHandlers.Register(handlerName, std::move(handler));
    // Notifies after the registry has changed, so that CommandAvailable already gives the new
    // answer.
    if (const MenuItem* item = mBar.FindByName(ItemOfHandler(handlerName))) mBar.NotifyChanged(*item);
}

void MainMenu::RegisterIndexed(const std::string& handlerName, HandlerRegistry::IndexedHandler handler) {
    mHandlers.RegisterIndexed(handlerName, std::move(handler));
    if (const MenuItem* item = mBar.FindByName(ItemOfHandler(handlerName))) mBar.NotifyChanged(*item);
}

void MainMenu::Unregister(const std::string& handlerName) {
    mHandlers.Unregister(handlerName);
    if (const MenuItem* item = mBar.FindByName(ItemOfHandler(handlerName))) mBar.NotifyChanged(*item);
}

bool MainMenu::CommandAvailable(const MenuItem& item) const {
    if (!item.Routes()) return false;
    // The quit item counts as available even with no handler registered.
    return item.IsQuitItem() || mHandlers.Has(HandlerName(item.Name()));
}

bool MainMenu::IsActive(const MenuItem& item) const {
    if (!item.Enabled()) return false;
    return !item.Routes() || CommandAvailable(item);
}

std::optional<bool> MainMenu::Choose(std::string_view itemName) {
    const MenuItem* item = mBar.FindByName(itemName);
    if (!item || !item->Routes() || !IsActive(*item)) return std::nullopt;
    // An item without an index passes 0, the same as an item whose index is 0.
    return mHandlers.Call(HandlerName(item->Name()), item->Index().value_or(0));
}

bool MainMenu::IsChecked(const std::string& item) const {
    const MenuItem* found = mBar.FindByName(item);
    // An unknown name reads as unchecked.
    return found && found->Checked();
}

void MainMenu::SetChecked(const std::string& item, bool checked) {
    if (MenuItem* found = mBar.FindByName(item)) mBar.SetChecked(*found, checked);
}

namespace {
std::unique_ptr<MainMenu> gMainMenu;
}

MainMenu& frmMainMenu() {
    if (!gMainMenu) gMainMenu = std::make_unique<MainMenu>();
    return *gMainMenu;
}

void ResetMainMenu() { gMainMenu.reset(); }

void InstallAsHostOptions(MainMenu& menu) {
    host::Services s = host::Current();
    s.options = &menu;
    host::Install(s);
}

}  // namespace app
