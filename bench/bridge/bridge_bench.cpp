// Round trip and throughput of the bridge against a Unix socketpair carrying
// the same packets between the same two threads (the UI thread on its GLib
// loop, and Python) with the same Python handler. Prints ratios measured in
// this one run.

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/embed/bridge_port.h"
#include "platform/embed/embedding_runtime.h"
#include "platform/engine/glib_event_loop.h"

namespace {

using corvane::embed::BridgeLibrary;
using corvane::embed::BridgePort;
using corvane::embed::Packet;
using Clock = std::chrono::steady_clock;

constexpr int kRoundTrips = 20000;
constexpr int kBulkPackets = 50000;
// With 50000 packets this makes 51,200,000 bytes, about 48.8 MiB, for each bulk run.
constexpr std::size_t kBulkSize = 1024;
constexpr int kRounds = 5;

// The one handler both transports feed. "R..." packets are echoed at once;
// bulk packets are counted and the last one of a burst is acknowledged.
constexpr const char* kScript = R"(
import kest_bridge, os, socket, threading

BULK = int(os.environ["BENCH_BULK_PACKETS"])

def make_handler(reply):
    count = 0
    def handler(data):
        nonlocal count
        if data[:1] == b"R":
            reply(data)
            return
        count += 1
        if count == BULK:
            count = 0
            reply(b"done")
    return handler

requests, replies = int(os.environ["BENCH_REQUESTS_PORT"]), int(os.environ["BENCH_REPLIES_PORT"])
kest_bridge.set_port_handler(requests, make_handler(lambda data: kest_bridge.send_bytes(replies, data)))

sock = socket.socket(fileno=int(os.environ["BENCH_SOCKET_FD"]))
def serve():
    handler = make_handler(sock.send)
    while data := sock.recv(65536):
        handler(data)
threading.Thread(target=serve, name="socketpair-server").start()
kest_bridge.send_bytes(replies, b"ready")
)";

// One transport as the UI thread sees it.
struct Transport {
    std::function<void(const Packet&)> send;
    // Set by the benchmark; called on the UI thread for every reply.
    std::function<void(const Packet&)> onReply;
};

// Hands start a callback that quits the loop, then runs the loop until a reply handler calls it.
// The clock begins before start, so the packets that start sends itself are part of the time.
double measure(corvane::engine::GlibEventLoop& loop,
               const std::function<void(std::function<void()>)>& start) {
    const auto begin = Clock::now();
    start([&loop] { loop.quit(0); });
    loop.run();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

// Keeps one request in flight: each reply sends the next. The first send is made before the loop
// runs and the handler makes the other 19999, so reply 20000 brings left to 0 and ends the run.
// The handler refers to locals of this call, which holds because the loop has stopped and no reply
// is outstanding when measure returns.
double roundTrips(corvane::engine::GlibEventLoop& loop, Transport& transport) {
    const Packet request{'R', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    int left = kRoundTrips;
    return measure(loop, [&](std::function<void()> finished) {
        transport.onReply = [&, finished](const Packet&) {
            if (--left == 0) return finished();
            transport.send(request);
        };
        transport.send(request);
    });
}

// The first byte 'B' is not 'R', so the script only counts these packets and answers b"done" at
// number 50000. That one reply ends the run, so the number sent must equal BENCH_BULK_PACKETS;
// with fewer the loop would go on waiting.
double bulk(corvane::engine::GlibEventLoop& loop, Transport& transport) {
    const Packet packet(kBulkSize, 'B');
    return measure(loop, [&](std::function<void()> finished) {
        transport.onReply = [finished](const Packet&) { finished(); };
        for (int i = 0; i < kBulkPackets; ++i) transport.send(packet);
    });
}

// Sorts its own copy. Five values give index 2, the middle one; an even count would give the upper
// of the two middle values. The list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    corvane::engine::GlibEventLoop loop;
    auto& library = BridgeLibrary::shared();
    // Opened before the program starts because the script reads both port numbers from its
    // environment.
    auto requests = BridgePort::open(library, loop);
    auto replies = BridgePort::open(library, loop);
    int sockets[2];
    // SOCK_SEQPACKET keeps message boundaries, so one send is one recv, as the counting in the
    // Python handler needs.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets) != 0) {
        std::perror("socketpair");
        return 1;
    }
    // Python owns its end; ours stays blocking for sends, like a simple
    // client would write.
    const int uiSocket = sockets[0];

    Transport bridge;
    bridge.send = [&](const Packet& packet) {
        if (!requests->send(packet)) std::fprintf(stderr, "bridge: no handler\n");
    };
    // The first reply is the script's b"ready", which ends the first loop.run. It is not passed on
    // because onReply is still empty then, and calling an empty std::function throws.
    bool ready = false;
    auto subscription = replies->messages().listen([&](const Packet& packet) {
        if (!ready) {
            ready = true;
            loop.quit(0);
            return;
        }
        bridge.onReply(packet);
    });

    Transport socketPair;
    socketPair.send = [&](const Packet& packet) {
        if (send(uiSocket, packet.data(), packet.size(), 0) < 0) std::perror("send");
    };
    struct SocketWatch {
        int fd;
        Transport* transport;
    } watch{uiSocket, &socketPair};
    g_unix_fd_add(
        uiSocket, G_IO_IN,
        [](int fd, GIOCondition, gpointer data) -> gboolean {
            auto* socketWatch = static_cast<SocketWatch*>(data);
            Packet buffer(65536);
            // MSG_DONTWAIT keeps the loop from hanging on this blocking socket should nothing be
            // there to read. One packet is taken per dispatch; others still queued wake the watch
            // again.
            const ssize_t size = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (size > 0) {
                buffer.resize(static_cast<std::size_t>(size));
                socketWatch->transport->onReply(buffer);
            }
            return G_SOURCE_CONTINUE;
        },
        &watch);

    corvane::embed::EmbeddingRuntime runtime(library);
    const auto folder = std::filesystem::temp_directory_path();
    // The socket's descriptor number means the same in the script because the interpreter runs in
    // this process.
    runtime.startProgram((folder / "main.pyc").string(),
                         {{"BENCH_REQUESTS_PORT", std::to_string(requests->port())},
                          {"BENCH_REPLIES_PORT", std::to_string(replies->port())},
                          {"BENCH_SOCKET_FD", std::to_string(sockets[1])},
                          {"BENCH_BULK_PACKETS", std::to_string(kBulkPackets)}},
                         kScript);
    loop.run();

    std::vector<double> bridgeRoundTrip, socketRoundTrip, bridgeBulk, socketBulk;
    // Alternates the transports so that a change in machine load falls on both.
    for (int round = 0; round < kRounds; ++round) {
        bridgeRoundTrip.push_back(roundTrips(loop, bridge));
        socketRoundTrip.push_back(roundTrips(loop, socketPair));
        bridgeBulk.push_back(bulk(loop, bridge));
        socketBulk.push_back(bulk(loop, socketPair));
    }
    // Seconds per run become microseconds per round trip: 0.2 s / 20000 * 1e6 is 10 us.
    const double bridgeLatency = median(bridgeRoundTrip) / kRoundTrips * 1e6;
    const double socketLatency = median(socketRoundTrip) / kRoundTrips * 1e6;
    const double megabytes = static_cast<double>(kBulkPackets) * kBulkSize / (1024.0 * 1024.0);
    const double bridgeThroughput = megabytes / median(bridgeBulk);
    const double socketThroughput = megabytes / median(socketBulk);
    std::printf(
        "Round trip UI -> Python handler -> UI, 16-byte packets (median of %d runs of %d):\n",
        kRounds, kRoundTrips);
    std::printf("  bridge      %8.2f us\n  socketpair  %8.2f us\n", bridgeLatency, socketLatency);
    // Less is better for latency and more for throughput, so the two ratios are turned opposite
    // ways: above 1.0 the bridge wins in both.
    std::printf("  socketpair / bridge = %.2f   (goal: >= 1.0)\n", socketLatency / bridgeLatency);
    std::printf("Throughput UI -> Python handler, 1 KiB packets (median of %d runs of %d):\n",
                kRounds, kBulkPackets);
    std::printf("  bridge      %8.1f MiB/s\n  socketpair  %8.1f MiB/s\n", bridgeThroughput,
                socketThroughput);
    std::printf("  bridge / socketpair = %.2f   (goal: >= 2.0)\n",
                bridgeThroughput / socketThroughput);
    std::fflush(stdout);
    // The interpreter keeps running; end the process as the host does.
    library.exitNow(0);
}
