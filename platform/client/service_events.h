#pragma once

#include <memory>
#include <vector>

#include "control_description.h"
#include "platform/engine/plugin_messenger.h"

namespace corvane::client {

// Passes the desktop services' events on to the program as page events:
// the network connectivity plugin's as "connectivity_change", the screen
// information plugin's as "screen_change", each with the plugin's object as
// its data, and each only while the page handles it.
class ServiceEvents {
  public:
    ServiceEvents(engine::PluginMessenger& plugins, const ControlDescription& page);
    ~ServiceEvents();
    ServiceEvents(const ServiceEvents&) = delete;
    ServiceEvents& operator=(const ServiceEvents&) = delete;

  private:
    std::vector<std::shared_ptr<engine::StreamSubscription>> subscriptions_;
};

}  // namespace corvane::client
