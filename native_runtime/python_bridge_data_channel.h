#pragma once

#include <memory>

#include "channel_contracts.h"
#include "platform/embed/bridge_library.h"
#include "platform/embed/bridge_port.h"
#include "platform/engine/event_loop.h"

namespace corvane::native_runtime::detail {

// A data channel on a bridge port of its own; its id is the port's number,
// which the client tells the Python side.
class PythonBridgeDataChannel final : public DataChannel {
  public:
    explicit PythonBridgeDataChannel(std::shared_ptr<embed::BridgePort> port);

    std::int64_t id() const override { return port_->port(); }
    engine::Stream<Packet> messages() const override { return port_->messages(); }
    // False once closed; otherwise the port's answer (false while Python has
    // no handler). No retry.
    bool send(const Packet& packet) override;
    // The first call closes the port; later calls do nothing.
    void close() override;

  private:
    // The port, owned by this channel alone.
    std::shared_ptr<embed::BridgePort> port_;
    // Set by the first `close`.
    bool closed_ = false;
};

class PythonBridgeDataChannelFactory final : public DataChannelFactory {
  public:
    PythonBridgeDataChannelFactory(embed::BridgeLibrary& library, engine::EventLoop& loop);
    // Opens a new port and returns an open channel on it.
    std::shared_ptr<DataChannel> open() override;

  private:
    // Where ports are opened.
    embed::BridgeLibrary& library_;
    // Home loop of the ports.
    engine::EventLoop& loop_;
};

}  // namespace corvane::native_runtime::detail
