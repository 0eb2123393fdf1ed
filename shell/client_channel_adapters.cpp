/*
 * Wraps the bridge's channels and factories in the client's interfaces, so the client can use them
 * through its own types. The adapters hold the bridge object and forward each call to it. The
 * builders and factories are wrapped rather than finished channels, so an adapter is made only
 * when a channel is asked for.
 */
#include "client_channel_adapters.h"

#include <utility>

namespace corvane::shell {
namespace {

// Sole owner of the bridge channel, which is destroyed with the adapter. Packets and the future
// from connect are handed on with no conversion written here, so the two sides' types must stay
// compatible.
class BackendChannelAdapter final : public client::BackendChannel {
public:
    explicit BackendChannelAdapter(std::unique_ptr<native_runtime::BackendChannel> channel)
        : channel_(std::move(channel)) {}
    engine::Future<void> connect() override { return channel_->connect(); }
    void send(const client::Packet& packet) override { channel_->send(packet); }
    void disconnect() override { channel_->disconnect(); }
    int defaultReconnectIntervalMs() const override { return channel_->defaultReconnectIntervalMs(); }

private:
    // The bridge's channel.
    std::unique_ptr<native_runtime::BackendChannel> channel_;
};

// Shares ownership of the bridge channel, so dropping the adapter does not by itself close it
// while another holder remains. Messages come straight from the bridge's stream, with no buffering
// added.
class DataChannelAdapter final : public client::DataChannel {
public:
    explicit DataChannelAdapter(std::shared_ptr<native_runtime::DataChannel> channel) : channel_(std::move(channel)) {}
    std::int64_t id() const override { return channel_->id(); }
    engine::Stream<client::Packet> messages() const override { return channel_->messages(); }
    bool send(const client::Packet& packet) override { return channel_->send(packet); }
    void close() override { channel_->close(); }

private:
    // The bridge's channel.
    std::shared_ptr<native_runtime::DataChannel> channel_;
};

class DataChannelFactoryAdapter final : public client::DataChannelFactory {
public:
    explicit DataChannelFactoryAdapter(std::shared_ptr<native_runtime::DataChannelFactory> factory)
        : factory_(std::move(factory)) {}
    // Each call asks the bridge's factory and puts the result in a new adapter.
    std::shared_ptr<client::DataChannel> open() override {
        return std::make_shared<DataChannelAdapter>(factory_->open());
    }

private:
    // The bridge's factory.
    std::shared_ptr<native_runtime::DataChannelFactory> factory_;
};

}  // namespace

client::ChannelBuilder adaptChannelBuilder(native_runtime::ChannelBuilder builder) {
    // The closure keeps the builder for repeated calls, while the callbacks belong to one call and
    // are moved into the bridge's own struct. The bridge channel then holds the client's callbacks
    // directly, without going through the adapter.
    return [builder = std::move(builder)](client::BackendChannelCallbacks callbacks) {
        return std::unique_ptr<client::BackendChannel>(std::make_unique<BackendChannelAdapter>(
            builder(native_runtime::BackendChannelCallbacks{.onDisconnect = std::move(callbacks.onDisconnect),
                                                            .onPacket = std::move(callbacks.onPacket)})));
    };
}

std::shared_ptr<client::DataChannelFactory> adaptDataChannelFactory(
    std::shared_ptr<native_runtime::DataChannelFactory> factory) {
    return std::make_shared<DataChannelFactoryAdapter>(std::move(factory));
}

client::EmbeddedBridgeFactory adaptEmbeddedBridgeFactory(native_runtime::EmbeddedBridgeFactory factory) {
    return [factory = std::move(factory)] {
        // The factory runs once per call of the returned function, not when it is adapted. The
        // local result is then taken apart, its builder and data channel factory wrapped and its
        // close function moved across as it is.
        auto bridge = factory();
        return client::EmbeddedBridge{
            .port = bridge.port,
            .channelBuilder = adaptChannelBuilder(std::move(bridge.channelBuilder)),
            .dataChannelFactory = adaptDataChannelFactory(std::move(bridge.dataChannelFactory)),
            .close = std::move(bridge.close),
        };
    };
}

}  // namespace corvane::shell
