// The application's main menu bar: seven menus (Disc, CF Card, Directory, File,
// Options, ZARA Dovo, Help), the handlers its items lead to, and the option check
// marks the core reads through host::Options.
//
// Usage by the windows:
//   app::MainMenu& menu = app::frmMainMenu();          // the one instance
//   menu.Register("DiscOpenDiscImage_Action", [this] { ...; return false; });
//   app::InstallAsHostOptions(menu);                   // core reads options through it
//   menu.Choose("DiscOpenDiscImage");                  // what a view does when chosen
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/handler_registry.h"
#include "app/menu_model.h"
#include "disc/host_services.h"

namespace app {

class MainMenu final : public host::Options {
public:
    // Builds the seven menus and registers the handlers the menu bar owns itself:
    // the nine option toggles.
    MainMenu();
    ~MainMenu() override;
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    MenuBar& Bar() { return mBar; }
    const MenuBar& Bar() const { return mBar; }

    // --- handlers ---
    // Registers the handler of a command under its handler name ("X_Action"); the
    // item becomes available at once. Registering again replaces the handler.
    void Register(const std::string& handlerName, HandlerRegistry::Handler handler);
    void RegisterIndexed(const std::string& handlerName, HandlerRegistry::IndexedHandler handler);
    void Unregister(const std::string& handlerName);
    bool HasHandler(std::string_view handlerName) const { return mHandlers.Has(handlerName); }

    // True when choosing the item would run something: it is a command item whose
    // handler is registered, or the quit item. Menu titles, submenus and
    // separators never are.
    bool CommandAvailable(const MenuItem& item) const;
    // What a view shows: the item's enabled state, and for a command item also a
    // registered handler (a command of a subsystem not built yet stays disabled).
    bool IsActive(const MenuItem& item) const;

    // Chooses the item of that name, as the menu or its shortcut does: runs the
    // handler named after it, passing the item's index where it carries one.
    // Returns the handler's result, or nothing when the item is unknown, leads to
    // no command, is disabled, or has no handler.
    std::optional<bool> Choose(std::string_view itemName);

    // Brings the enabled states up to date, as before a menu is shown.
    void Update() { mBar.Update(); }

    // --- host::Options: check marks by item name ---
    bool IsChecked(const std::string& item) const override;
    void SetChecked(const std::string& item, bool checked) override;

private:
    MenuBar mBar;
    HandlerRegistry mHandlers;
};

// The one main menu bar of the run, created on first use.
MainMenu& frmMainMenu();
// Drops the instance (tests only; no view of it may remain).
void ResetMainMenu();

// Makes the menu the core's source of option check marks, keeping the other
// installed host services.
void InstallAsHostOptions(MainMenu& menu);

// The builders, each appending its menu to the bar; MainMenu's constructor runs
// them in this order.
void BuildDiscMenu(MenuBar& bar);
void BuildCFCardMenu(MenuBar& bar);
void BuildDirectoryMenu(MenuBar& bar);
void BuildFileMenu(MenuBar& bar);
void BuildOptionsMenu(MenuBar& bar);
void BuildZARADovoMenu(MenuBar& bar);
void BuildHelpMenu(MenuBar& bar);

}  // namespace app
