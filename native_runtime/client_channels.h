#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/embed/packet.h"
#include "platform/engine/future.h"
#include "platform/engine/stream.h"

namespace corvane::native_runtime {

using embed::Packet;

// The shapes through which the UI framework client drives a transport: a
// backend channel for its protocol and data channels for bulk bytes. All of
// it runs on the UI thread.

class BackendChannel {
public:
    virtual ~BackendChannel() = default;
    virtual engine::Future<void> connect() = 0;
    virtual void send(const Packet& packet) = 0;
    virtual void disconnect() = 0;
    virtual int defaultReconnectIntervalMs() const = 0;
};

// The builder's two required named arguments.
struct BackendChannelCallbacks {
    // Makes the client try again after its interval.
    std::function<void()> onDisconnect;
    // One incoming packet.
    std::function<void(const Packet&)> onPacket;
};

using ChannelBuilder = std::function<std::unique_ptr<BackendChannel>(BackendChannelCallbacks callbacks)>;

class DataChannel {
public:
    virtual ~DataChannel() = default;
    virtual std::int64_t id() const = 0;
    virtual engine::Stream<Packet> messages() const = 0;
    virtual bool send(const Packet& packet) = 0;
    virtual void close() = 0;
};

class DataChannelFactory {
public:
    virtual ~DataChannelFactory() = default;
    virtual std::shared_ptr<DataChannel> open() = 0;
};

}  // namespace corvane::native_runtime
