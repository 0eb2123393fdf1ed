#pragma once

#include <type_traits>

#include "platform/client/backend_channel.h"
#include "platform/client/data_channel.h"
#include "platform/client/embedded_app_hook.h"
#include "platform/embed/packet.h"

namespace corvane::native_runtime {

// The UI framework client's channel contracts, which this module implements
// over bridge ports. A packet is the same byte array on both sides.
using client::BackendChannel;
using client::BackendChannelCallbacks;
using client::ChannelBuilder;
using client::DataChannel;
using client::DataChannelFactory;
using client::EmbeddedBridge;
using client::EmbeddedBridgeFactory;
using embed::Packet;
static_assert(std::is_same_v<client::Packet, embed::Packet>);

}  // namespace corvane::native_runtime
