/*
 * Gives the client its transports: a builder that makes backend channels over an existing port,
 * and a factory that opens a new port for each data channel.
 */
#include <utility>

#include "kest_bridge_backend_channel.h"
#include "native_runtime.h"
#include "python_bridge_data_channel.h"

namespace corvane::native_runtime {

ChannelBuilder NativeRuntime::channelBuilderOver(std::shared_ptr<embed::BridgePort> port) const {
    // The builder shares ownership of the port but only refers to the loop, which must outlive it
    // and its channels.
    return [port = std::move(port), &loop = services_.loop](BackendChannelCallbacks callbacks) {
        return std::unique_ptr<BackendChannel>(
            std::make_unique<detail::KestBridgeBackendChannel>(port, loop, std::move(callbacks)));
    };
}

std::optional<ChannelBuilder> NativeRuntime::channelBuilder() const {
    if (!protocolPort_) return std::nullopt;
    return channelBuilderOver(protocolPort_);
}

std::shared_ptr<DataChannelFactory> NativeRuntime::dataChannelFactory() const {
    return std::make_shared<detail::PythonBridgeDataChannelFactory>(services_.bridge,
                                                                    services_.loop);
}

}  // namespace corvane::native_runtime
