/*
 * Drives a BackendChannel against a handler on the protocol port, with the retry timing measured
 * on the loop's virtual clock. A packet sent while no handler is set waits on a timer that tries
 * again every 50 ms and gives up just after 30 s. A packet sent once the handler is set goes
 * straight through. The reverse direction, from Python to onPacket, needs connect() first and a
 * run of the loop.
 */
#include <gtest/gtest.h>

#include "native_runtime/kest_bridge_backend_channel.h"
#include "runtime_fixture.h"

namespace corvane::native_runtime::testing {
namespace {

using namespace std::chrono_literals;

class BackendChannelTest : public RuntimeFixture {
  protected:
    BackendChannelTest() {
        environment_.putIfAbsent("HOME", [] { return "/home"; });
    }

    // Has to run before registerHandler(): protocolPort() is null until initBridges() has opened
    // the ports.
    std::unique_ptr<BackendChannel> build() {
        runtime_.initBridges(environment_);
        auto builder = runtime_.channelBuilder();
        EXPECT_TRUE(builder.has_value());
        return (*builder)(
            {.onDisconnect = [this] { ++disconnects_; },
             .onPacket = [this](const Packet& packet) { packets_.push_back(packet); }});
    }

    void registerHandler() {
        bridge_.handlers().setHandler(runtime_.protocolPort()->port(), handler_);
    }

    EnvironmentMap environment_;
    std::shared_ptr<CountingHandler> handler_ = std::make_shared<CountingHandler>();
    int disconnects_ = 0;
    std::vector<Packet> packets_;
};

TEST_F(BackendChannelTest, NoBuilderWithoutTheProtocolPort) {
    EXPECT_FALSE(runtime_.channelBuilder().has_value());
}

TEST_F(BackendChannelTest, PacketSentBeforeTheHandlerExistsArrivesOnTheFirstTickAfterRegistration) {
    auto channel = build();
    EXPECT_EQ(channel->defaultReconnectIntervalMs(), 0);
    channel->send(bytes("hello"));
    loop_.advance(120ms);
    registerHandler();
    // Ticks fall at 50, 100 and 150 ms after the send. Registration at 120 ms lies between two of
    // them, so it does not trigger delivery by itself.
    loop_.advance(29ms);  // 149 ms: the tick at 150 ms has not come yet
    // waitFor(0) returns at once, so this looks at what has arrived without blocking.
    EXPECT_TRUE(handler_->waitFor(0).empty());
    loop_.advance(1ms);
    EXPECT_EQ(handler_->waitFor(1), std::vector<Packet>{bytes("hello")});
    EXPECT_EQ(loop_.activeTimerCount(), 0u);
    EXPECT_TRUE(printed_.empty());
}

TEST_F(BackendChannelTest, WaitingPacketIsOvertakenByALaterOneOnceTheHandlerIsThere) {
    auto channel = build();
    channel->send(bytes("first"));
    registerHandler();
    channel->send(bytes("second"));
    loop_.advance(50ms);
    // The second packet finds the handler and is delivered inside send(). The first arrives only
    // with its tick at 50 ms, so order across a late registration is not kept.
    EXPECT_EQ(handler_->waitFor(2), (std::vector<Packet>{bytes("second"), bytes("first")}));
}

TEST_F(BackendChannelTest,
       PacketNobodyHandlesIsDroppedAfterALittleMoreThanThirtySecondsWithOneMessage) {
    auto channel = build();
    channel->send(bytes("lost"));
    channel.reset();  // retries outlive the channel
    loop_.advance(30s);
    EXPECT_EQ(loop_.activeTimerCount(), 1u) << "at exactly 30 s the packet still waits";
    EXPECT_TRUE(printed_.empty());
    // The tick at 30.05 s is the first one past the limit. It drops the packet, prints the message
    // and ends the timer.
    loop_.advance(50ms);
    EXPECT_EQ(loop_.activeTimerCount(), 0u);
    EXPECT_EQ(printed_, std::vector<std::string>{
                            "PythonBridge send timed out: Python handler never registered."});
    loop_.advance(5min);
    EXPECT_EQ(printed_.size(), 1u);
    registerHandler();
    loop_.advance(1s);
    EXPECT_TRUE(handler_->waitFor(0).empty());
}

TEST_F(BackendChannelTest, EachWaitingPacketHasItsOwnRetry) {
    auto channel = build();
    channel->send(bytes("a"));
    loop_.advance(20ms);
    channel->send(bytes("b"));
    EXPECT_EQ(loop_.activeTimerCount(), 2u);
    // The clock now stands at 30.05 s. Packet a, sent at 0, is past 30 s, while b, sent at 20 ms,
    // has its last tick at 30.07 s.
    loop_.advance(30s + 30ms);  // a's limit has passed, b's has not
    EXPECT_EQ(loop_.activeTimerCount(), 1u);
    registerHandler();
    loop_.advance(50ms);
    EXPECT_EQ(handler_->waitFor(1), std::vector<Packet>{bytes("b")});
}

TEST_F(BackendChannelTest, RetryEndsWhenItsPortIsClosed) {
    auto channel = build();
    channel->send(bytes("orphan"));
    // The port closes while the packet waits, so the next tick meets the port's error and stops
    // instead of trying for the full 30 s.
    runtime_.protocolPort()->close();
    loop_.advance(100ms);
    EXPECT_EQ(loop_.activeTimerCount(), 0u);
    ASSERT_EQ(printed_.size(), 1u);
    EXPECT_TRUE(printed_[0].starts_with("PythonBridge send abandoned: Bridge port "))
        << printed_[0];
}

TEST_F(BackendChannelTest, SendOnAClosedPortFailsWithThePortsError) {
    auto channel = build();
    runtime_.protocolPort()->close();
    // A missing handler is retried quietly, but a closed port reaches the caller as an exception
    // from send() itself.
    EXPECT_THROW(channel->send(bytes("x")), embed::BridgePortClosed);
}

TEST_F(BackendChannelTest, ConnectedChannelDeliversPacketsAndReportsTheEndOfTheStream) {
    auto channel = build();
    channel->disconnect();  // without a connect: nothing happens
    EXPECT_TRUE(channel->connect().isCompleted());
    bridge_.sendToUi(runtime_.protocolPort()->port(), bytes("from python"));
    loop_.runUntilIdle();
    EXPECT_EQ(packets_, std::vector<Packet>{bytes("from python")});
    channel->disconnect();
    channel->disconnect();
    // With the channel disconnected, the packet has no listener. Disconnecting on one's own side
    // also leaves onDisconnect uncalled.
    bridge_.sendToUi(runtime_.protocolPort()->port(), bytes("unheard"));
    loop_.runUntilIdle();
    EXPECT_EQ(packets_.size(), 1u);
    EXPECT_EQ(disconnects_, 0);

    // A disconnected channel can connect again, and only the end of the port's stream counts as a
    // disconnect. It is reported during close(), without running the loop.
    channel->connect();
    runtime_.protocolPort()->close();
    EXPECT_EQ(disconnects_, 1);
    EXPECT_EQ(printed_, std::vector<std::string>{"PythonBridge stream closed."});
}

}  // namespace
}  // namespace corvane::native_runtime::testing
