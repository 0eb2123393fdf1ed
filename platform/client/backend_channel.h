#pragma once

#include <functional>
#include <memory>

#include "packet.h"
#include "platform/engine/future.h"

namespace corvane::client {

// How the client reaches its program: one connection attempt per channel.
// UI thread only.
class BackendChannel {
  public:
    virtual ~BackendChannel() = default;
    // Completes when packets can flow; fails when the attempt failed.
    virtual engine::Future<void> connect() = 0;
    virtual void send(const Packet& packet) = 0;
    // Stops delivery; no callback runs after it returns.
    virtual void disconnect() = 0;
    // How long the client waits before the next attempt after a disconnect.
    virtual int defaultReconnectIntervalMs() const = 0;
};

// The builder's two required named arguments.
struct BackendChannelCallbacks {
    // The connection is gone: the client attempts again after the interval.
    std::function<void()> onDisconnect;
    // One incoming packet.
    std::function<void(const Packet&)> onPacket;
};

// Called once per connection attempt.
using ChannelBuilder =
    std::function<std::unique_ptr<BackendChannel>(BackendChannelCallbacks callbacks)>;

}  // namespace corvane::client
