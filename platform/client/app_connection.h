#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "backend_channel.h"
#include "common/lifetime_flag.h"
#include "platform/engine/event_loop.h"

namespace corvane::client {

// Keeps the client connected to its program: for each attempt it builds a
// channel, awaits `connect()`, then registers. A lost or failed connection
// is attempted again after the channel's interval, forever. UI thread only.
class AppConnection {
  public:
    struct Handlers {
        // The register packet, made fresh for each attempt (the window may
        // have changed size).
        std::function<Packet()> registration;
        // A new connection is about to register.
        std::function<void()> connectionStarted;
        // One packet from the program.
        std::function<void(const Packet&)> packetReceived;
    };

    AppConnection(engine::EventLoop& loop, ChannelBuilder builder, Handlers handlers);
    // Disconnects the current channel, if any; no callback runs afterwards.
    ~AppConnection();
    AppConnection(const AppConnection&) = delete;
    AppConnection& operator=(const AppConnection&) = delete;

    // Makes the first attempt.
    void start();

    // Sends on the current connection; while there is none the packet is
    // dropped (it belonged to a session that has gone).
    void send(const Packet& packet);

    bool connected() const { return connected_; }
    // Attempts begun so far.
    std::uint64_t attempts() const { return attempt_; }

  private:
    void attempt();
    void lost(std::uint64_t lostAttempt, const std::string& why);

    // Home loop; its timers pace the attempts.
    engine::EventLoop& loop_;
    // Makes one channel per attempt.
    ChannelBuilder builder_;
    // The client's callbacks.
    Handlers handlers_;
    // The channel of the current attempt.
    std::unique_ptr<BackendChannel> channel_;
    // Number of the current attempt; callbacks of earlier ones are ignored.
    std::uint64_t attempt_ = 0;
    // True from `connect()` completing until the channel is lost.
    bool connected_ = false;
    // Pending wait before the next attempt.
    std::shared_ptr<engine::Timer> retryTimer_;
    // Cleared on destruction, for callbacks that outlive this object.
    common::LifetimeFlag lifetime_;
};

}  // namespace corvane::client
