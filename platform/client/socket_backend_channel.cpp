/*
 * Carries packets over one loopback TCP connection with asynchronous GIO calls. Once connected, a
 * read loop feeds incoming bytes to the frame decoder and hands out whole packets, while a write
 * loop drains a queue of encoded frames one at a time. Both loops, the connect step and the
 * channel object share one state, and each pending operation owns a share of it, so a late
 * callback still finds valid memory. The state's `closed` flag ends everything: callbacks test it
 * before they act, and it is not cleared again, so a new connection needs a new channel.
 */
#include "socket_backend_channel.h"

#include <gio/gio.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <charconv>
#include <deque>
#include <stdexcept>
#include <utility>

#include "length_prefixed_frames.h"
#include "platform/engine/debug_print.h"

namespace corvane::client {
namespace {

constexpr gsize kReadChunk = 64 * 1024;

// Takes ownership of `error` and frees it, so the caller must not use it afterwards. The message
// is copied out first; null gives "unknown error".
std::string describe(GError* error) {
    std::string text = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

}  // namespace

std::optional<SocketAddress> SocketAddress::parse(const std::string& pageUrl) {
    constexpr std::string_view scheme = "tcp://";
    if (pageUrl.rfind(scheme, 0) != 0) return std::nullopt;
    const std::string rest = pageUrl.substr(scheme.size());
    // The last colon separates the port, because an IPv6 host contains colons of its own.
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = rest.substr(0, colon);
    if (host == "[::1]") host = "::1";
    if (host != "127.0.0.1" && host != "localhost" && host != "::1") return std::nullopt;
    const std::string portText = rest.substr(colon + 1);
    unsigned port = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // The end check refuses trailing text such as "80x", of which from_chars would read 80. The
    // upper bound keeps the cast to 16 bits from wrapping: 65536 would become 0.
    if (error != std::errc() || end != portText.data() + portText.size() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    return SocketAddress{host, static_cast<std::uint16_t>(port)};
}

namespace detail {

struct SocketChannelState {
    SocketAddress address;
    BackendChannelCallbacks callbacks;
    // Cancels every pending operation on `disconnect`.
    GCancellable* cancellable = g_cancellable_new();
    // The open connection; null until connected.
    GSocketConnection* connection = nullptr;
    // Completes `connect()`.
    std::optional<engine::Completer<void>> connecting;
    // Cuts the incoming bytes into packets.
    FrameDecoder decoder;
    // Frames waiting to be written, the first one being written.
    std::deque<std::vector<std::uint8_t>> outgoing;
    // True while a write is pending, since a GIO output stream takes one operation at a time.
    bool writing = false;
    // Set by `disconnect` or a lost connection: nothing is delivered after.
    bool closed = false;

    // Runs once the channel and the last pending operation have let go of their shares.
    ~SocketChannelState() {
        if (connection != nullptr) g_object_unref(connection);
        g_object_unref(cancellable);
    }

    std::string where() const {
        return "tcp://" + address.host + ":" + std::to_string(address.port);
    }

    // Cancelled operations still run their callbacks later; those find `closed` set and merely
    // release what they were given.
    void close() {
        closed = true;
        g_cancellable_cancel(cancellable);
        if (connection != nullptr)
            g_socket_close(g_socket_connection_get_socket(connection), nullptr);
    }

    // Reports an ending the client did not ask for, at most once. `onDisconnect` comes last
    // because it may drop the channel; the calling GIO callback's own share keeps this state alive
    // meanwhile.
    void lost(const std::string& why) {
        if (closed) return;
        engine::debugPrint("The connection to " + where() + " ended: " + why);
        close();
        if (callbacks.onDisconnect) callbacks.onDisconnect();
    }
};

}  // namespace detail

namespace {

using SharedState = std::shared_ptr<detail::SocketChannelState>;

// GIO callbacks carry a share of the state in their user data.
gpointer keep(const SharedState& state) { return new SharedState(state); }
// Undoes one `keep`: the heap copy is deleted and the returned share lasts for the callback. Call
// it exactly once for each operation, as a second call would free the copy twice.
SharedState take(gpointer data) {
    std::unique_ptr<SharedState> kept(static_cast<SharedState*>(data));
    return *kept;
}

void readNext(const SharedState& state);
void writeNext(const SharedState& state);

void bytesRead(GObject* source, GAsyncResult* result, gpointer data) {
    auto state = take(data);
    GError* error = nullptr;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    // The result is collected even when closed, because the finish call hands over bytes or an
    // error that must be freed.
    if (state->closed) {
        if (bytes != nullptr) g_bytes_unref(bytes);
        if (error != nullptr) g_error_free(error);
        return;
    }
    if (bytes == nullptr) {
        state->lost(describe(error));
        return;
    }
    gsize size = 0;
    const auto* start = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
    // A successful read of zero bytes is GIO's sign for end of stream.
    if (size == 0) {
        g_bytes_unref(bytes);
        state->lost(state->decoder.insideFrame() ? "the program's connection ended inside a packet"
                                                 : "the program closed the connection");
        return;
    }
    std::vector<Packet> packets;
    try {
        state->decoder.feed(std::span(start, size), packets);
    } catch (const FramingError& framing) {
        g_bytes_unref(bytes);
        // Packets completed earlier in the same chunk are dropped with the bad one, since delivery
        // starts after the whole chunk is decoded.
        state->lost(std::string("Rejected packet: ") + framing.what());
        return;
    }
    g_bytes_unref(bytes);
    for (const auto& packet : packets) {
        // An earlier packet's handler may have disconnected the channel; the rest of the chunk is
        // then discarded.
        if (state->closed) return;
        state->callbacks.onPacket(packet);
    }
    if (!state->closed) readNext(state);
}

void readNext(const SharedState& state) {
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(state->connection));
    g_input_stream_read_bytes_async(input, kReadChunk, G_PRIORITY_DEFAULT, state->cancellable,
                                    bytesRead, keep(state));
}

void frameWritten(GObject* source, GAsyncResult* result, gpointer data) {
    auto state = take(data);
    GError* error = nullptr;
    const bool written =
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, &error);
    state->writing = false;
    if (state->closed) {
        if (error != nullptr) g_error_free(error);
        return;
    }
    if (!written) {
        state->lost(describe(error));
        return;
    }
    // The frame stays in the queue until here because GIO was reading from its buffer.
    state->outgoing.pop_front();
    writeNext(state);
}

// May be called at any time after connecting: it does nothing while a write is pending, and
// `frameWritten` calls it again for the next frame.
void writeNext(const SharedState& state) {
    if (state->writing || state->outgoing.empty() || state->closed) return;
    state->writing = true;
    // GIO does not copy these bytes. Appending to a deque leaves references to its elements valid,
    // so `send` may queue more during the write.
    const auto& frame = state->outgoing.front();
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(state->connection));
    g_output_stream_write_all_async(output, frame.data(), frame.size(), G_PRIORITY_DEFAULT,
                                    state->cancellable, frameWritten, keep(state));
}

void connected(GObject* source, GAsyncResult* result, gpointer data) {
    auto state = take(data);
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
    if (state->closed) {
        if (connection != nullptr) g_object_unref(connection);
        if (error != nullptr) g_error_free(error);
        return;
    }
    auto completer = std::move(*state->connecting);
    state->connecting.reset();
    if (connection == nullptr) {
        // A failed attempt is reported through the future alone, without `onDisconnect`. Marking
        // the state closed makes later sends do nothing.
        state->closed = true;
        completer.completeError(std::make_exception_ptr(
            std::runtime_error("Cannot connect to " + state->where() + ": " + describe(error))));
        return;
    }
    state->connection = connection;
    // Turns off Nagle's algorithm, so small packets are not held back to be joined with later
    // ones.
    g_socket_set_option(g_socket_connection_get_socket(connection), IPPROTO_TCP, TCP_NODELAY, 1,
                        nullptr);
    readNext(state);
    // Starts on frames queued while connecting, before the completion can lead to further sends,
    // which then line up behind them.
    writeNext(state);
    completer.complete();
}

}  // namespace

SocketBackendChannel::SocketBackendChannel(SocketAddress address, BackendChannelCallbacks callbacks)
    : state_(std::make_shared<detail::SocketChannelState>()) {
    state_->address = std::move(address);
    state_->callbacks = std::move(callbacks);
}

SocketBackendChannel::~SocketBackendChannel() { disconnect(); }

engine::Future<void> SocketBackendChannel::connect() {
    state_->connecting.emplace();
    auto future = state_->connecting->future();
    GSocketClient* client = g_socket_client_new();
    GSocketConnectable* address =
        g_network_address_new(state_->address.host.c_str(), state_->address.port);
    // The operation holds its own references to the client and address, so both can be released
    // right after the start.
    g_socket_client_connect_async(client, address, state_->cancellable, connected, keep(state_));
    g_object_unref(address);
    g_object_unref(client);
    return future;
}

void SocketBackendChannel::send(const Packet& packet) {
    if (state_->closed) return;
    try {
        state_->outgoing.push_back(encodeFrame(packet));
    } catch (const FramingError& error) {
        engine::debugPrint(std::string("A packet was dropped: ") + error.what());
        return;
    }
    // Without a connection the frame stays queued until `connected` starts the writing.
    if (state_->connection != nullptr) writeNext(state_);
}

// Ends the channel silently: `onDisconnect` is not called for a close the client asked for.
void SocketBackendChannel::disconnect() {
    if (state_->closed) return;
    state_->close();
}

// The address is captured by value and copied into each channel, so one builder can serve repeated
// attempts.
ChannelBuilder SocketBackendChannel::builderFor(SocketAddress address) {
    return [address](BackendChannelCallbacks callbacks) {
        return std::unique_ptr<BackendChannel>(
            std::make_unique<SocketBackendChannel>(address, std::move(callbacks)));
    };
}

}  // namespace corvane::client
