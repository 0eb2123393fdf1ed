// The bridge under load, with the real interpreter in the test process: a
// flood of packets each way at once, and a Python handler that falls
// behind. ctest runs each test in a process of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "platform/embed/bridge_port.h"
#include "platform/embed/embedding_runtime.h"

// What the sanitizer runtime has handed out and not yet taken back; only
// the sanitizer builds, which run the tests, have it.
extern "C" __attribute__((weak)) std::size_t __sanitizer_get_current_allocated_bytes();

namespace corvane::embed {
namespace {

using namespace std::chrono_literals;

// 100,000 each way in the test command; CORVANE_BRIDGE_FLOOD_PACKETS asks
// for more in a run by hand (docs/reliability.md).
std::uint64_t floodPackets() {
    const char* asked = std::getenv("CORVANE_BRIDGE_FLOOD_PACKETS");
    return asked != nullptr ? std::strtoull(asked, nullptr, 10) : 100000;
}

constexpr int kSendingThreads = 4;
constexpr std::uint64_t kPacketsPerUiTask = 1000;

Packet numbered(std::uint64_t sequence, std::size_t size) {
    Packet packet(size, 0);
    std::memcpy(packet.data(), &sequence, sizeof sequence);
    return packet;
}

template <typename Number>
Number readNumber(const Packet& packet, std::size_t at) {
    Number value{};
    std::memcpy(&value, packet.data() + at, sizeof value);
    return value;
}

class BridgeFloodTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (BridgeLibrary::shared().pythonInitialized())
            GTEST_SKIP() << "needs a process of its own";
    }

    template <typename Done>
    void waitUntil(Done done) {
        while (!done() && loop_.waitForPostedTask(120s)) {
        }
        ASSERT_TRUE(done());
    }

    engine::ManualEventLoop loop_;
    BridgeLibrary& library_ = BridgeLibrary::shared();
    EmbeddingRuntime runtime_{library_};
};

// Python checks what reaches its handler and says so on the report port;
// its threads send numbered packets of their own at the same time.
constexpr const char* kFloodScript = R"(
import kest_bridge, os, struct, threading
packets = int(os.environ["FLOOD_PACKETS"])
to_python, to_ui, report = (int(os.environ[name]) for name in ("TO_PYTHON", "TO_UI", "REPORT"))
senders = int(os.environ["SENDERS"])
received = 0
out_of_order = 0
def handler(data):
    global received, out_of_order
    sequence = int.from_bytes(data[:8], "little")
    if sequence == packets:
        # After the flood: everything the threads sent is ahead of this.
        for thread in threads:
            thread.join()
        kest_bridge.send_bytes(to_ui, b"end")
        return
    if sequence != received:
        out_of_order += 1
    received += 1
    if received == packets:
        kest_bridge.send_bytes(report, struct.pack("<QQ", received, out_of_order))
kest_bridge.set_port_handler(to_python, handler)
def send(sender):
    refused = 0
    for sequence in range(sender, packets, senders):
        if not kest_bridge.send_bytes(to_ui, struct.pack("<IQ", sender, sequence)):
            refused += 1
    if refused:
        kest_bridge.send_bytes(report, b"refused %d" % refused)
go = threading.Barrier(senders)
def start(sender):
    go.wait()
    send(sender)
threads = [threading.Thread(target=start, args=(sender,)) for sender in range(senders)]
for thread in threads:
    thread.start()
)";

TEST_F(BridgeFloodTest, PacketsEachWayAtOnceArriveAllOnceAndInOrder) {
    const std::uint64_t packets = floodPackets();
    auto toPython = BridgePort::open(library_, loop_);
    auto toUi = BridgePort::open(library_, loop_);
    auto report = BridgePort::open(library_, loop_);

    // From Python: per sending thread, the next sequence number expected.
    std::vector<std::uint64_t> nextFromSender(kSendingThreads);
    for (int sender = 0; sender < kSendingThreads; ++sender) nextFromSender[sender] = sender;
    std::uint64_t fromPython = 0;
    std::uint64_t misplaced = 0;
    bool ended = false;
    auto inbound = toUi->messages().listen([&](const Packet& packet) {
        if (packet == Packet{'e', 'n', 'd'}) {
            ended = true;
            return;
        }
        const auto sender = readNumber<std::uint32_t>(packet, 0);
        const auto sequence = readNumber<std::uint64_t>(packet, 4);
        ++fromPython;
        if (packet.size() != 12 || sender >= kSendingThreads ||
            nextFromSender[sender] != sequence) {
            ++misplaced;
            return;
        }
        nextFromSender[sender] += kSendingThreads;
    });
    std::vector<Packet> reports;
    auto reportListener =
        report->messages().listen([&](const Packet& packet) { reports.push_back(packet); });

    const auto begin = std::chrono::steady_clock::now();
    runtime_.startProgram("/nonexistent/main.pyc",
                          {{"FLOOD_PACKETS", std::to_string(packets)},
                           {"TO_PYTHON", std::to_string(toPython->port())},
                           {"TO_UI", std::to_string(toUi->port())},
                           {"REPORT", std::to_string(report->port())},
                           {"SENDERS", std::to_string(kSendingThreads)}},
                          kFloodScript);
    // The UI thread sends a slice per task, receiving in between.
    while (!toPython->send(numbered(0, 16))) loop_.waitForPostedTask(10ms);
    std::uint64_t sent = 1;
    std::uint64_t refused = 0;
    std::function<void()> sendSlice = [&] {
        for (std::uint64_t count = 0; count < kPacketsPerUiTask && sent < packets; ++count) {
            refused += toPython->send(numbered(sent, 16)) ? 0 : 1;
            ++sent;
        }
        if (sent < packets) loop_.post(sendSlice);
    };
    loop_.post(sendSlice);
    waitUntil([&] { return fromPython == packets && !reports.empty(); });
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    RecordProperty("packets_each_way", std::to_string(packets));
    RecordProperty("seconds", std::to_string(seconds));
    std::printf("%llu packets each way in %.2f s\n", static_cast<unsigned long long>(packets),
                seconds);

    EXPECT_EQ(refused, 0u);
    EXPECT_EQ(misplaced, 0u);
    for (int sender = 0; sender < kSendingThreads; ++sender) {
        // Each thread's last number plus the stride: every one came, once.
        EXPECT_GE(nextFromSender[sender], packets) << "sender " << sender;
        EXPECT_LT(nextFromSender[sender], packets + kSendingThreads) << "sender " << sender;
    }
    Packet expectedReport(16, 0);
    std::memcpy(expectedReport.data(), &packets, sizeof packets);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], expectedReport);  // all received by Python, none out of order
    // Python's threads are done: whatever they sent is ahead of "end".
    ASSERT_TRUE(toPython->send(numbered(packets, 16)));
    waitUntil([&] { return ended; });
    EXPECT_EQ(fromPython, packets);
}

// Python's handler is held until the UI side has sent everything: the
// packets wait in the delivery queue, none dropped, and the memory they
// took is given back once Python caught up.
constexpr const char* kSlowHandlerScript = R"(
import kest_bridge, os, threading
packets = int(os.environ["PACKETS"])
to_python, report = int(os.environ["TO_PYTHON"]), int(os.environ["REPORT"])
gate = threading.Event()
def open_gate():
    os.read(int(os.environ["GATE_FD"]), 1)
    gate.set()
threading.Thread(target=open_gate).start()
received = 0
def handler(data):
    global received
    gate.wait()
    received += 1
    if received == packets or data == b"sync":
        kest_bridge.send_bytes(report, b"%d" % received)
kest_bridge.set_port_handler(to_python, handler)
kest_bridge.send_bytes(report, b"ready")
)";

TEST_F(BridgeFloodTest, BacklogOfASlowHandlerIsHeldWholeAndGivenBackOnceItCaughtUp) {
    if (__sanitizer_get_current_allocated_bytes == nullptr)
        GTEST_SKIP() << "counts memory through the sanitizer runtime";
    constexpr std::uint64_t kPackets = 200000;
    constexpr std::size_t kPacketSize = 64;
    auto toPython = BridgePort::open(library_, loop_);
    auto report = BridgePort::open(library_, loop_);
    std::vector<std::string> reports;
    auto listener = report->messages().listen(
        [&](const Packet& packet) { reports.emplace_back(packet.begin(), packet.end()); });
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    runtime_.startProgram("/nonexistent/main.pyc",
                          {{"PACKETS", std::to_string(kPackets)},
                           {"TO_PYTHON", std::to_string(toPython->port())},
                           {"REPORT", std::to_string(report->port())},
                           {"GATE_FD", std::to_string(gate[0])}},
                          kSlowHandlerScript);
    waitUntil([&] { return !reports.empty(); });
    ASSERT_EQ(reports.back(), "ready");

    const std::size_t before = __sanitizer_get_current_allocated_bytes();
    for (std::uint64_t sequence = 0; sequence < kPackets; ++sequence) {
        ASSERT_TRUE(toPython->send(numbered(sequence, kPacketSize)));
    }
    const std::size_t backlog = __sanitizer_get_current_allocated_bytes() - before;
    EXPECT_GE(backlog, kPackets * kPacketSize);  // every packet is held, none dropped
    RecordProperty("backlog_bytes_per_packet", std::to_string(backlog / kPackets));

    ASSERT_EQ(write(gate[1], "x", 1), 1);
    waitUntil([&] { return reports.size() == 2; });
    EXPECT_EQ(reports.back(), std::to_string(kPackets));
    // A packet after the backlog is handled in a later batch, so the
    // backlog's batch is gone by the time it is reported.
    ASSERT_TRUE(toPython->send(Packet{'s', 'y', 'n', 'c'}));
    waitUntil([&] { return reports.size() == 3; });
    EXPECT_EQ(reports.back(), std::to_string(kPackets + 1));
    const std::size_t after = __sanitizer_get_current_allocated_bytes();
    EXPECT_LT(after, before + 1024 * 1024) << "held after catching up: " << after - before;
    close(gate[0]);
    close(gate[1]);
}

}  // namespace
}  // namespace corvane::embed
