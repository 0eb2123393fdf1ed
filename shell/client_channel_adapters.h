#pragma once

#include <memory>

#include "native_runtime/client_channels.h"
#include "native_runtime/native_runtime.h"
#include "platform/client/backend_channel.h"
#include "platform/client/data_channel.h"
#include "platform/client/embedded_app_hook.h"

// The bridge's channels as the UI framework client takes them: the same
// shapes, declared on each side of the boundary between the two.
namespace corvane::shell {

client::ChannelBuilder adaptChannelBuilder(native_runtime::ChannelBuilder builder);
std::shared_ptr<client::DataChannelFactory> adaptDataChannelFactory(
    std::shared_ptr<native_runtime::DataChannelFactory> factory);
client::EmbeddedBridgeFactory adaptEmbeddedBridgeFactory(native_runtime::EmbeddedBridgeFactory factory);

}  // namespace corvane::shell
