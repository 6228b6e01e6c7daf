/*
 * Connects the option and speed tables to the menu bar, where check marks hold the state. Handlers
 * registered per table row flip one option or select one speed. Restoring and storing walk the
 * preference keys, map each to its table row and then to its menu item; a row whose item is not in
 * the bar is passed over.
 */
#include "app/options.h"

#include <string_view>

#include "app/main_menu.h"
#include "disc/module1.h"

namespace app {

namespace {

// The order in which the main window reads and stores the options. It is not the
// menu order; keep the two apart.
constexpr std::array<std::string_view, 9> kPreferenceOrder{
    "DeleteLocked", "DeleteNonEmptyDirectories", "PadDiscImages", "PlayWave", "AutoLoad",
    "InterleavedDisc", "OverwriteLockedFiles", "ViewAsToDisc", "CheckBeforeTransfer",
};

// Callers dereference the result unchecked, so every key in kPreferenceOrder must also be a
// prefKey in kOptionItems.
const OptionItem* OptionByKey(std::string_view key) {
    for (const OptionItem& option : kOptionItems)
        if (option.prefKey == key) return &option;
    return nullptr;
}

MenuItem* FindOption(MainMenu& menu, const OptionItem& option) {
    return menu.Bar().Find({option.menu, option.item});
}

MenuItem* FindSpeed(MainMenu& menu, std::string_view item) {
    return menu.Bar().Find({"ZARADovoMenu", "ZARADovoSerialPort", item});
}

}  // namespace

void ToggleOption(MainMenu& menu, const OptionItem& option) {
    if (MenuItem* item = FindOption(menu, option)) menu.Bar().SetChecked(*item, !item->Checked());
}

void RegisterOptionToggles(MainMenu& menu) {
    for (const OptionItem& option : kOptionItems) {
        // The row can be captured by reference because kOptionItems has static storage; menu must
        // outlive the handler.
        menu.Register(HandlerName(option.item), [&menu, &option] {
            ToggleOption(menu, option);
            return false;
        });
    }
}

void SelectSpeed(MainMenu& menu, const std::string& speedItem) {
    // "SerialPort9600" sets that mark and clears the other four; an unknown name clears all five.
    for (const SpeedItem& speed : kSpeedItems)
        if (MenuItem* item = FindSpeed(menu, speed.item)) menu.Bar().SetChecked(*item, speedItem == speed.item);
}

void RegisterSpeedHandlers(MainMenu& menu, std::function<void()> closePort) {
    for (const SpeedItem& speed : kSpeedItems) {
        menu.Register(HandlerName(speed.item), [&menu, &speed, closePort] {
            // Choosing the speed already checked still closes an open port, as old and new are not
            // compared.
            SelectSpeed(menu, speed.item);
            if (Module1::gSerialPortOpen) {
                if (closePort) closePort();
                Module1::gSerialPortOpen = false;
            }
            return false;
        });
    }
}

void RestoreOptions(MainMenu& menu, const PrefBoolReader& read) {
    for (std::string_view key : kPreferenceOrder) {
        const OptionItem* option = OptionByKey(key);
        // The first pass takes the eight Options menu entries, the second only
        // CheckBeforeTransfer, with the speed selected in between.
        if (option->menu != std::string_view("OptionsMenu")) continue;
        if (MenuItem* item = FindOption(menu, *option))
            menu.Bar().SetChecked(*item, read(option->prefKey, option->defaultChecked));
    }
    SelectSpeed(menu, kSpeedItems[0].item);
    for (std::string_view key : kPreferenceOrder) {
        const OptionItem* option = OptionByKey(key);
        if (option->menu == std::string_view("OptionsMenu")) continue;
        if (MenuItem* item = FindOption(menu, *option))
            menu.Bar().SetChecked(*item, read(option->prefKey, option->defaultChecked));
    }
}

void StoreOptions(const MainMenu& menu, const PrefBoolWriter& write) {
    for (std::string_view key : kPreferenceOrder) {
        const OptionItem* option = OptionByKey(key);
        // Without the item, write is not called for its key.
        if (const MenuItem* item = menu.Bar().Find({option->menu, option->item})) write(option->prefKey, item->Checked());
    }
}

}  // namespace app
