/*
 * Keeps one shared handler per port under a single mutex that is held just for the map operation.
 * Replaced and removed handlers leave the map before they are destroyed, so no handler's
 * destructor runs while the lock is held.
 */
#include "handler_registry.h"

#include <utility>

namespace corvane::embed {

void HandlerRegistry::setHandler(PortNumber port, std::shared_ptr<PortHandler> handler) {
    std::shared_ptr<PortHandler> previous;
    {
        std::lock_guard lock(mutex_);
        previous = std::exchange(handlers_[port], std::move(handler));
    }
    // `previous` dies here, outside the lock: a Python handler's destructor
    // may run Python code.
}

std::shared_ptr<PortHandler> HandlerRegistry::removeHandler(PortNumber port) {
    std::lock_guard lock(mutex_);
    auto found = handlers_.find(port);
    if (found == handlers_.end()) return nullptr;
    auto handler = std::move(found->second);
    handlers_.erase(found);
    return handler;
}

bool HandlerRegistry::hasHandler(PortNumber port) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(port);
}

// Hands out a shared copy, so a handler found here outlives a removal or replacement that happens
// while its caller still uses it. Null when the port has none.
std::shared_ptr<PortHandler> HandlerRegistry::handlerFor(PortNumber port) const {
    std::lock_guard lock(mutex_);
    auto found = handlers_.find(port);
    return found == handlers_.end() ? nullptr : found->second;
}

}  // namespace corvane::embed
