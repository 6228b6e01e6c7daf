/*
 * Converts between item and handler names and keeps the handlers in one map of functions that take
 * an index. Both kinds of registration end in that map, so a call has a single path, and
 * registering an empty handler removes the name.
 */
#include "app/handler_registry.h"

namespace app {

namespace {
constexpr std::string_view kSuffix = "_Action";
}

std::string HandlerName(std::string_view itemName) { return std::string(itemName) + std::string(kSuffix); }

std::string ItemOfHandler(std::string_view handlerName) {
    // The length test also turns down a bare "_Action", which would leave an empty item name.
    if (handlerName.size() <= kSuffix.size() || !handlerName.ends_with(kSuffix)) return {};
    return std::string(handlerName.substr(0, handlerName.size() - kSuffix.size()));
}

void HandlerRegistry::Register(const std::string& handlerName, Handler handler) {
    if (!handler) {
        Unregister(handlerName);
        return;
    }
    // The wrapper drops the index, so a plain handler can share the map with indexed ones.
    mHandlers[handlerName] = [h = std::move(handler)](int) { return h(); };
}

void HandlerRegistry::RegisterIndexed(const std::string& handlerName, IndexedHandler handler) {
    if (!handler) {
        Unregister(handlerName);
        return;
    }
    mHandlers[handlerName] = std::move(handler);
}

void HandlerRegistry::Unregister(const std::string& handlerName) { mHandlers.erase(handlerName); }

bool HandlerRegistry::Has(std::string_view handlerName) const { return mHandlers.find(handlerName) != mHandlers.end(); }

std::optional<bool> HandlerRegistry::Call(std::string_view handlerName, int index) const {
    auto it = mHandlers.find(handlerName);
    if (it == mHandlers.end()) return std::nullopt;
    // A copy: the handler may re-register itself while it runs.
    IndexedHandler handler = it->second;
    return handler(index);
}

}  // namespace app
