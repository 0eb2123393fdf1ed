#pragma once

#include <memory>

#include "channel_contracts.h"
#include "platform/embed/bridge_port.h"
#include "platform/engine/event_loop.h"

namespace corvane::native_runtime::detail {

// The backend channel over one bridge port (the protocol port, or an
// embedded app's). A packet that finds no Python handler yet is retried
// every 50 ms for up to 30 s.
class KestBridgeBackendChannel final : public BackendChannel {
  public:
    // `port` is shared, not owned: the channel never closes it.
    KestBridgeBackendChannel(std::shared_ptr<embed::BridgePort> port, engine::EventLoop& loop,
                             BackendChannelCallbacks callbacks);
    ~KestBridgeBackendChannel() override;
    KestBridgeBackendChannel(const KestBridgeBackendChannel&) = delete;
    KestBridgeBackendChannel& operator=(const KestBridgeBackendChannel&) = delete;

    // Listens to the port and completes at once; there is no handshake.
    engine::Future<void> connect() override;
    // Throws the port's error when the port is closed.
    void send(const Packet& packet) override;
    void disconnect() override;
    int defaultReconnectIntervalMs() const override { return 0; }

  private:
    void retrySend(const Packet& packet);

    // The port the channel talks through.
    std::shared_ptr<embed::BridgePort> port_;
    // Loop whose timers drive the retries.
    engine::EventLoop& loop_;
    // The client's callbacks.
    BackendChannelCallbacks callbacks_;
    // Listener on the port's messages while connected.
    std::shared_ptr<engine::StreamSubscription> subscription_;
};

}  // namespace corvane::native_runtime::detail
