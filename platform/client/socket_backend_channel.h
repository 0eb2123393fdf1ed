#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "backend_channel.h"

namespace corvane::client {

// Where a developer-mode program serves: "tcp://127.0.0.1:PORT" (also
// "localhost" and "[::1]"). The program listens on the loopback interface
// only, and the client connects nowhere else.
struct SocketAddress {
    std::string host;
    std::uint16_t port = 0;

    // Absent when `pageUrl` is not such an address.
    static std::optional<SocketAddress> parse(const std::string& pageUrl);
};

namespace detail {
struct SocketChannelState;
}

// The backend channel of developer mode: one TCP connection to the program,
// packets framed with a 4-byte big-endian length. A bad frame from the
// program closes the connection. Runs on the thread-default GLib main
// context, which is the UI loop's.
class SocketBackendChannel final : public BackendChannel {
  public:
    // Wait before connecting again after the program went away.
    static constexpr int kReconnectIntervalMs = 500;

    SocketBackendChannel(SocketAddress address, BackendChannelCallbacks callbacks);
    ~SocketBackendChannel() override;
    SocketBackendChannel(const SocketBackendChannel&) = delete;
    SocketBackendChannel& operator=(const SocketBackendChannel&) = delete;

    engine::Future<void> connect() override;
    // Queued and written in order; a packet that cannot be framed (empty or
    // over 16 MiB) is reported and dropped.
    void send(const Packet& packet) override;
    void disconnect() override;
    int defaultReconnectIntervalMs() const override { return kReconnectIntervalMs; }

    // Builds channels to `address`, for the app widget.
    static ChannelBuilder builderFor(SocketAddress address);

  private:
    // Shared with the pending GIO operations, which may finish after the
    // channel has gone.
    std::shared_ptr<detail::SocketChannelState> state_;
};

}  // namespace corvane::client
