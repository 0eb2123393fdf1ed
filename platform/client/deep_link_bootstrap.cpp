/*
 * Keeps each address that comes in before there is a listener and replays them in arrival order to
 * the next listener set; later addresses go straight through.
 */
#include "deep_link_bootstrap.h"

#include <utility>

namespace corvane::client {

void DeepLinkBootstrap::install() { installed_ = true; }

void DeepLinkBootstrap::linkArrived(const std::string& address) {
    if (!installed_) return;
    if (listener_) {
        (*listener_)(address);
        return;
    }
    pending_.push_back(address);
}

void DeepLinkBootstrap::listen(std::function<void(const std::string&)> listener) {
    listener_ = std::move(listener);
    for (const auto& address : std::exchange(pending_, {})) (*listener_)(address);
}

}  // namespace corvane::client
