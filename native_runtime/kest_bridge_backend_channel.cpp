#include "kest_bridge_backend_channel.h"

#include <chrono>
#include <utility>

#include "platform/engine/debug_print.h"

namespace corvane::native_runtime::detail {
namespace {

using namespace std::chrono_literals;

constexpr engine::Microseconds kRetryPeriod = 50ms;
constexpr engine::Microseconds kRetryLimit = 30s;

}  // namespace

KestBridgeBackendChannel::KestBridgeBackendChannel(std::shared_ptr<embed::BridgePort> port,
                                                   engine::EventLoop& loop,
                                                   BackendChannelCallbacks callbacks)
    : port_(std::move(port)), loop_(loop), callbacks_(std::move(callbacks)) {}

KestBridgeBackendChannel::~KestBridgeBackendChannel() {
    // The stream's callbacks point at this object.
    if (subscription_) subscription_->cancel();
}

engine::Future<void> KestBridgeBackendChannel::connect() {
    subscription_ = port_->messages().listen(
        [this](const Packet& packet) { callbacks_.onPacket(packet); },
        [this](std::exception_ptr error) {
            engine::debugPrint("PythonBridge stream error: " + engine::describeError(error));
            callbacks_.onDisconnect();
        },
        [this] {
            engine::debugPrint("PythonBridge stream closed.");
            callbacks_.onDisconnect();
        });
    return engine::Future<void>::completed();
}

void KestBridgeBackendChannel::send(const Packet& packet) {
    if (!port_->send(packet)) retrySend(packet);
}

void KestBridgeBackendChannel::disconnect() {
    if (!subscription_) return;
    subscription_->cancel();
    subscription_.reset();
}

void KestBridgeBackendChannel::retrySend(const Packet& packet) {
    // Each waiting packet owns its timer and a share of the port, so a retry
    // goes on after the channel itself is gone and ends on its own. The tick
    // and the retry hold each other until the retry ends.
    struct Retry {
        std::shared_ptr<embed::BridgePort> port;
        Packet packet;
        engine::Microseconds start;
        std::shared_ptr<engine::Timer> timer;

        void end() { std::exchange(timer, nullptr)->cancel(); }
    };
    auto retry = std::make_shared<Retry>(Retry{port_, packet, loop_.now(), nullptr});
    engine::EventLoop& loop = loop_;
    retry->timer = loop.startPeriodicTimer(kRetryPeriod, [retry, &loop] {
        if (!retry->timer) return;
        try {
            if (retry->port->send(retry->packet)) {
                retry->end();
                return;
            }
        } catch (const std::exception& error) {
            // The port was closed while the packet waited: nobody can
            // receive it any more.
            retry->end();
            engine::debugPrint(std::string("PythonBridge send abandoned: ") + error.what());
            return;
        }
        if (loop.now() - retry->start > kRetryLimit) {
            retry->end();
            engine::debugPrint("PythonBridge send timed out: Python handler never registered.");
        }
    });
}

}  // namespace corvane::native_runtime::detail
