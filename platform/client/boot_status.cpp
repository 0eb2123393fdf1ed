#include "boot_status.h"

#include <utility>
#include <vector>

namespace corvane::client {

void BootStatusHolder::set(BootStatus status) {
    if (status == value_) return;
    value_ = std::move(status);
    // A listener may add or remove listeners; those removed before their
    // turn are skipped, those added now hear only later changes.
    std::vector<ListenerId> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, listener] : listeners_) ids.push_back(id);
    for (ListenerId id : ids) {
        auto found = listeners_.find(id);
        if (found == listeners_.end()) continue;
        // Copied: the listener may remove itself while it runs.
        Listener listener = found->second;
        listener();
    }
}

BootStatusHolder::ListenerId BootStatusHolder::addListener(Listener listener) {
    const ListenerId id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void BootStatusHolder::removeListener(ListenerId id) { listeners_.erase(id); }

}  // namespace corvane::client
