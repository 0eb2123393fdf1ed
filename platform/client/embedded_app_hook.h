#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "backend_channel.h"
#include "data_channel.h"

namespace corvane::client {

// What the client needs to start one embedded app whose address begins with
// "kestbridge://": the port number the Python side is told with the app's
// "connect" event, the app's channel builder and data channels, and a hook
// that closes the port when the embedded app goes.
struct EmbeddedBridge {
    std::int64_t port = 0;
    ChannelBuilder channelBuilder;
    std::shared_ptr<DataChannelFactory> dataChannelFactory;
    std::function<void()> close;
};

using EmbeddedBridgeFactory = std::function<EmbeddedBridge()>;

// The client's hook for embedded apps: holds the factory the bridge installs.
// Protocol version 1 has no control that embeds an app, so the client never
// calls it yet; the factory is kept for when one does.
class EmbeddedAppHook {
  public:
    // Replaces any earlier factory.
    void install(EmbeddedBridgeFactory factory) { factory_ = std::move(factory); }
    const std::optional<EmbeddedBridgeFactory>& factory() const { return factory_; }

  private:
    std::optional<EmbeddedBridgeFactory> factory_;
};

}  // namespace corvane::client
