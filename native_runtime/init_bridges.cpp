/*
 * Opens the bridge ports and makes their numbers known. The main session's two ports stay in the
 * object, and `initBridges` must run before `runPython`, which listens on the exit port. Embedded
 * apps get a separate port each time the installed factory runs.
 */
#include <utility>

#include "native_runtime.h"

namespace corvane::native_runtime {

NativeRuntime::NativeRuntime(RuntimeServices services) : services_(std::move(services)) {}

std::string NativeRuntime::initBridges(EnvironmentMap& environment) {
    protocolPort_ = embed::BridgePort::open(services_.bridge, services_.loop);
    exitPort_ = embed::BridgePort::open(services_.bridge, services_.loop);
    const embed::PortNumber protocol = protocolPort_->port();
    const embed::PortNumber exit = exitPort_->port();
    services_.bridge.announceSession({{"protocol", protocol}, {"exit", exit}});
    environment.putIfAbsent("TAVO_KEST_BRIDGE_PORT",
                            [protocol] { return std::to_string(protocol); });
    environment.putIfAbsent("TAVO_KEST_BRIDGE_EXIT_PORT", [exit] { return std::to_string(exit); });
    // The factory holds a plain pointer to this object, which must therefore outlive its use.
    services_.installEmbeddedBridgeFactory([this] { return makeEmbeddedBridge(); });
    return "kestbridge://" + std::to_string(protocol);
}

EmbeddedBridge NativeRuntime::makeEmbeddedBridge() {
    auto port = embed::BridgePort::open(services_.bridge, services_.loop);
    const embed::PortNumber number = port->port();
    // The builder and `close` share this one port, while data channels open others.
    return EmbeddedBridge{
        .port = number,
        .channelBuilder = channelBuilderOver(port),
        .dataChannelFactory = dataChannelFactory(),
        .close = [port] { port->close(); },
    };
}

}  // namespace corvane::native_runtime
