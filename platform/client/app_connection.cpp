/*
 * Runs one numbered connection attempt at a time and schedules the next when one fails. attempt()
 * builds a channel, waits for it to connect, then announces the connection and sends the
 * registration; failures from the builder, the connect future, a disconnect callback or a send all
 * end in lost(), whose timer calls attempt() again. Callbacks carry their attempt number and a
 * lifetime watch, so late ones fall away.
 */
#include "app_connection.h"

#include <chrono>
#include <utility>

#include "platform/engine/debug_print.h"

namespace corvane::client {
namespace {

// The wait after an attempt that failed before it had a channel to ask (the
// builder threw): long enough not to spin, short enough to feel immediate.
constexpr int kWaitWithoutChannelMs = 1000;

}  // namespace

AppConnection::AppConnection(engine::EventLoop& loop, ChannelBuilder builder, Handlers handlers)
    : loop_(loop), builder_(std::move(builder)), handlers_(std::move(handlers)) {}

AppConnection::~AppConnection() {
    lifetime_.lower();
    if (retryTimer_) retryTimer_->cancel();
    if (channel_) channel_->disconnect();
}

void AppConnection::start() { attempt(); }

void AppConnection::attempt() {
    // lost() takes a set timer to mean that a retry is already pending, so it must be cleared here
    // or a failure of this attempt would be ignored.
    retryTimer_.reset();
    const std::uint64_t current = ++attempt_;
    connected_ = false;
    const auto owner = lifetime_.watch();
    BackendChannelCallbacks callbacks{
        .onDisconnect =
            [this, owner, current] {
                if (owner.alive()) lost(current, "the connection closed");
            },
        .onPacket =
            [this, owner, current](const Packet& packet) {
                if (owner.alive() && current == attempt_ && connected_)
                    handlers_.packetReceived(packet);
            },
    };
    engine::Future<void> connecting = engine::Future<void>::completed();
    try {
        channel_ = builder_(std::move(callbacks));
        connecting = channel_->connect();
    } catch (const std::exception& error) {
        lost(current, error.what());
        return;
    }
    connecting.then(
        [this, owner, current] {
            if (!owner.alive() || current != attempt_) return;
            // Set before the registration goes out, since send() drops packets while this is
            // false.
            connected_ = true;
            handlers_.connectionStarted();
            send(handlers_.registration());
        },
        [this, owner, current](std::exception_ptr error) {
            if (owner.alive()) lost(current, engine::describeError(error));
        });
}

void AppConnection::lost(std::uint64_t lostAttempt, const std::string& why) {
    // One failure can be reported twice, for example by a throwing send and then the disconnect
    // callback; only the first report starts a timer.
    if (lostAttempt != attempt_ || retryTimer_) return;
    engine::debugPrint("Connection to the app lost (" + why + "); trying again");
    connected_ = false;
    const int interval = channel_ ? channel_->defaultReconnectIntervalMs() : kWaitWithoutChannelMs;
    // The channel may be inside one of its own callbacks right now; it is
    // let go only on the next turn of the loop.
    if (channel_) {
        channel_->disconnect();
        // Shared ownership makes the lambda copyable, and channel_ becomes null, so a builder that
        // throws next time gets the fixed wait.
        std::shared_ptr<BackendChannel> finished(std::move(channel_));
        loop_.post([finished] {});
    }
    const auto owner = lifetime_.watch();
    retryTimer_ =
        loop_.startTimer(std::chrono::milliseconds(interval > 0 ? interval : 0), [this, owner] {
            if (owner.alive()) attempt();
        });
}

void AppConnection::send(const Packet& packet) {
    if (!connected_ || !channel_) {
        engine::debugPrint("Not connected to the app; a packet was dropped");
        return;
    }
    try {
        channel_->send(packet);
    } catch (const std::exception& error) {
        lost(attempt_, error.what());
    }
}

}  // namespace corvane::client
