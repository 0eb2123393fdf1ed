/*
 * Tests BridgePort and BridgeLibrary without an interpreter: handlers written in C++ and plain
 * threads take Python's place. Packets sent from the UI side go to a registered handler on a
 * delivery thread, so tests wait for them on a condition variable. Packets sent to the UI side
 * queue until the test thread runs its manual event loop, and reach the stream's listeners there.
 */
#include "platform/embed/bridge_port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"

namespace corvane::embed {
namespace {

using namespace std::chrono_literals;

// Collects what the delivery thread hands over, for the test thread to wait on.
class RecordingHandler final : public PortHandler {
  public:
    void receive(const Packet& packet) override {
        {
            std::lock_guard lock(mutex_);
            packets_.push_back(packet);
            threads_.push_back(std::this_thread::get_id());
        }
        changed_.notify_all();
    }

    // Returns whatever has arrived once the count is reached or ten seconds have passed, so a lost
    // packet shows up as a failed comparison and not as a hang.
    std::vector<Packet> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return packets_.size() >= count; });
        return packets_;
    }

    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Packet> packets_;
    std::vector<std::thread::id> threads_;
};

class BridgePortTest : public ::testing::Test {
  protected:
    engine::ManualEventLoop loop_;
    // One library per test, so handlers registered by one test cannot reach the next; declared
    // after the loop, it is destroyed first.
    BridgeLibrary library_;
};

TEST_F(BridgePortTest, EachPortHasItsOwnNumberBeyondThirtyTwoBits) {
    auto first = BridgePort::open(library_, loop_);
    auto second = BridgePort::open(library_, loop_);
    EXPECT_NE(first->port(), second->port());
    // 0xFFFFFFFF is 4294967295, the largest unsigned 32-bit value, so any code that narrowed a
    // port number to 32 bits would change it.
    EXPECT_GT(first->port(), PortNumber{0xFFFFFFFF});
}

TEST_F(BridgePortTest, SendAnswersFalseUntilPythonRegistersAHandlerThenDeliversOffTheUiThread) {
    auto port = BridgePort::open(library_, loop_);
    EXPECT_FALSE(port->send({1, 2, 3}));
    auto handler = std::make_shared<RecordingHandler>();
    library_.handlers().setHandler(port->port(), handler);
    EXPECT_TRUE(port->send({4, 5}));
    // An empty packet is a message too and must reach the handler, which is why the wait below is
    // for two.
    EXPECT_TRUE(port->send({}));
    EXPECT_EQ(handler->waitFor(2), (std::vector<Packet>{{4, 5}, {}}));
    for (auto thread : handler->threads()) EXPECT_NE(thread, std::this_thread::get_id());
    library_.handlers().removeHandler(port->port());
    EXPECT_FALSE(port->send({6}));
}

TEST_F(BridgePortTest, MessagesFromPythonArriveInOrderOnTheLoopAsOwnCopies) {
    auto port = BridgePort::open(library_, loop_);
    auto other = BridgePort::open(library_, loop_);
    std::vector<Packet> received;
    std::vector<Packet> receivedByOther;
    auto subscription =
        port->messages().listen([&](const Packet& packet) { received.push_back(packet); });
    auto otherSubscription =
        other->messages().listen([&](const Packet& packet) { receivedByOther.push_back(packet); });
    std::thread python([&] {
        for (std::uint8_t i = 0; i < 50; ++i)
            EXPECT_TRUE(library_.sendToUi(port->port(), Packet{i}));
        EXPECT_TRUE(library_.sendToUi(other->port(), Packet{99}));
    });
    python.join();
    // The thread has ended, so all 51 packets are queued before the loop first runs; the single
    // wait below must then serve both ports.
    EXPECT_TRUE(received.empty()) << "nothing arrives outside the loop";
    ASSERT_TRUE(loop_.waitForPostedTask(10s));
    ASSERT_EQ(received.size(), 50u);
    for (std::uint8_t i = 0; i < 50; ++i) EXPECT_EQ(received[i], Packet{i});
    EXPECT_EQ(receivedByOther, (std::vector<Packet>{{99}}));
}

TEST_F(BridgePortTest, CloseIsIdempotentEndsTheStreamAndStopsBothDirections) {
    auto port = BridgePort::open(library_, loop_);
    // With a handler registered, the throw at the end can come from the closing alone; a missing
    // handler would make send answer false.
    library_.handlers().setHandler(port->port(), std::make_shared<RecordingHandler>());
    int done = 0;
    std::vector<Packet> received;
    auto subscription = port->messages().listen(
        [&](const Packet& packet) { received.push_back(packet); }, {}, [&] { ++done; });
    // Already queued for the UI when the port closes: dropped, not delivered.
    EXPECT_TRUE(library_.sendToUi(port->port(), Packet{1}));
    port->close();
    port->close();
    loop_.runUntilIdle();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(received.empty());
    EXPECT_FALSE(library_.sendToUi(port->port(), Packet{2}));
    EXPECT_THROW(port->send({3}), BridgePortClosed);
}

TEST_F(BridgePortTest, ConcurrentTrafficBothWaysArrivesCompletely) {
    auto port = BridgePort::open(library_, loop_);
    auto handler = std::make_shared<RecordingHandler>();
    library_.handlers().setHandler(port->port(), handler);
    // A plain counter is enough: the listener runs on this thread, inside waitForPostedTask.
    std::size_t received = 0;
    auto subscription = port->messages().listen([&](const Packet&) { ++received; });
    constexpr std::size_t kCount = 2000;
    std::thread python([&] {
        for (std::size_t i = 0; i < kCount; ++i) library_.sendToUi(port->port(), Packet(16, 7));
    });
    for (std::size_t i = 0; i < kCount; ++i) EXPECT_TRUE(port->send(Packet(16, 9)));
    python.join();
    // Ends when everything came or when ten seconds pass without a task; the count below tells
    // which.
    while (received < kCount && loop_.waitForPostedTask(10s)) {
    }
    EXPECT_EQ(received, kCount);
    EXPECT_EQ(handler->waitFor(kCount).size(), kCount);
}

}  // namespace
}  // namespace corvane::embed
