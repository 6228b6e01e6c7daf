// Menu commands by handler name.
//
// An item of the main menu bar leads to the handler named after it: the item's
// name followed by "_Action" (DiscOpenDiscImage -> "DiscOpenDiscImage_Action").
// The subsystem that owns a command registers its handler under that name; an
// item whose handler is not registered leads nowhere.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The handler name of a menu item.
std::string HandlerName(std::string_view itemName);
// The item name of a handler name, or empty when it does not end in "_Action".
std::string ItemOfHandler(std::string_view handlerName);

class HandlerRegistry {
public:
    // A handler without arguments; the result is the handler's Boolean.
    using Handler = std::function<bool()>;
    // A handler of an item that carries an index; it receives that index.
    using IndexedHandler = std::function<bool(int)>;

    // Registering a name again replaces the handler it had.
    void Register(const std::string& handlerName, Handler handler);
    void RegisterIndexed(const std::string& handlerName, IndexedHandler handler);
    void Unregister(const std::string& handlerName);
    bool Has(std::string_view handlerName) const;

    // Runs the handler; index is what the item carries (a plain handler ignores
    // it). Empty when nothing is registered under the name.
    std::optional<bool> Call(std::string_view handlerName, int index = 0) const;

private:
    std::map<std::string, IndexedHandler, std::less<>> mHandlers;
};

}  // namespace app
