/*
 * Subscribes to two plugin event channels on construction and raises what arrives on the page
 * under fixed event names, until the destructor cancels the subscriptions.
 */
#include "service_events.h"

#include "platform/plugins/channel_names.h"

namespace corvane::client {

ServiceEvents::ServiceEvents(engine::PluginMessenger& plugins, const ControlDescription& page) {
    const struct {
        const char* channel;
        const char* event;
    } forwarded[] = {
        {plugins::channels::kNetworkConnectivity, "connectivity_change"},
        {plugins::channels::kScreenInformation, "screen_change"},
    };
    for (const auto& route : forwarded) {
        // The listener holds `page` by reference, so the page must outlive the subscription.
        subscriptions_.push_back(
            plugins.events(route.channel)
                .listen([&page, event = route.event](const nlohmann::json& data) {
                    page.triggerEvent(event, data);
                }));
    }
}

ServiceEvents::~ServiceEvents() {
    for (auto& subscription : subscriptions_) subscription->cancel();
}

}  // namespace corvane::client
