/*
 * Drives an AppConnection through fake channels and a hand-advanced event loop, without sockets or
 * real waiting. Each build by the fixture's builder appends a record to `channels`, so the list's
 * length counts connection attempts. A test plays the program's side by completing a record's
 * `connecting` or calling its callbacks, then checks what was sent, received or torn down.
 */
#include "platform/client/app_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "corvane_test_support/manual_event_loop.h"
#include "platform/engine/debug_print.h"

namespace corvane::client {
namespace {

using namespace std::chrono_literals;

// One connection attempt as the test sees it.
struct FakeChannelState {
    // Shared by the fake channel and the test, so it can still be inspected after the connection
    // has destroyed the channel.
    BackendChannelCallbacks callbacks;
    engine::Completer<void> connecting;
    std::vector<Packet> sent;
    bool disconnected = false;
    bool destroyed = false;
};

class FakeChannel : public BackendChannel {
  public:
    FakeChannel(std::shared_ptr<FakeChannelState> state, int intervalMs)
        : state_(std::move(state)), intervalMs_(intervalMs) {}
    ~FakeChannel() override { state_->destroyed = true; }
    engine::Future<void> connect() override { return state_->connecting.future(); }
    void send(const Packet& packet) override { state_->sent.push_back(packet); }
    void disconnect() override { state_->disconnected = true; }
    int defaultReconnectIntervalMs() const override { return intervalMs_; }

  private:
    std::shared_ptr<FakeChannelState> state_;
    int intervalMs_;
};

class AppConnectionTest : public testing::Test {
  protected:
    void SetUp() override {
        // Silences debug output during the test; the old hook is kept because it is global and
        // must be put back in TearDown.
        previousHook_ = engine::setDebugPrintHook([](std::string_view) {});
    }
    void TearDown() override { engine::setDebugPrintHook(previousHook_); }

    std::unique_ptr<AppConnection> makeConnection(int intervalMs) {
        return std::make_unique<AppConnection>(
            loop,
            [this, intervalMs](BackendChannelCallbacks callbacks) {
                auto state = std::make_shared<FakeChannelState>();
                state->callbacks = std::move(callbacks);
                channels.push_back(state);
                return std::make_unique<FakeChannel>(state, intervalMs);
            },
            AppConnection::Handlers{
                .registration =
                    [this] {
                        // The second byte numbers the registrations from '0', so a test can tell a
                        // freshly made packet from one sent again.
                        return Packet{'r', static_cast<std::uint8_t>('0' + registrations++)};
                    },
                .connectionStarted = [this] { ++connectionsStarted; },
                .packetReceived = [this](const Packet& packet) { received.push_back(packet); },
            });
    }

    engine::ManualEventLoop loop;
    std::vector<std::shared_ptr<FakeChannelState>> channels;
    std::vector<Packet> received;
    int registrations = 0;
    int connectionsStarted = 0;

  private:
    engine::DebugPrintHook previousHook_;
};

TEST_F(AppConnectionTest, RegistersOnceConnectedAndDeliversPackets) {
    auto connection = makeConnection(500);
    connection->start();
    ASSERT_EQ(channels.size(), 1u);
    EXPECT_TRUE(channels[0]->sent.empty()) << "nothing is sent before connect() completes";
    // A packet that arrives before the connect completes must be ignored, not kept for later
    // delivery.
    channels[0]->callbacks.onPacket(Packet{'e'});
    EXPECT_TRUE(received.empty());

    channels[0]->connecting.complete();
    EXPECT_EQ(connectionsStarted, 1);
    // The inner parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(channels[0]->sent, std::vector<Packet>{(Packet{'r', '0'})});
    channels[0]->callbacks.onPacket(Packet{'p'});
    connection->send(Packet{'x'});
    EXPECT_EQ(received, std::vector<Packet>{Packet{'p'}});
    EXPECT_EQ(channels[0]->sent.back(), Packet{'x'});
}

TEST_F(AppConnectionTest, ALostConnectionIsAttemptedAgainAfterTheChannelsIntervalForever) {
    auto connection = makeConnection(500);
    connection->start();
    channels[0]->connecting.complete();

    channels[0]->callbacks.onDisconnect();
    EXPECT_TRUE(channels[0]->disconnected);
    EXPECT_FALSE(connection->connected());
    connection->send(Packet{'x'});
    // The one packet counted here is the registration from the first connect.
    EXPECT_EQ(channels[0]->sent.size(), 1u) << "a packet without a connection is dropped";

    // 499 ms and then 1 ms add up to the channel's 500 ms interval, which pins the new attempt to
    // that moment and not earlier.
    loop.advance(499ms);
    EXPECT_EQ(channels.size(), 1u);
    loop.advance(1ms);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_TRUE(channels[0]->destroyed);

    // Two channels exist by now and each of the 50 failures leads to one more, giving 52. Failed
    // attempts ask for no registration, so the next success sends number '1'.
    for (int failure = 0; failure < 50; ++failure) {
        channels.back()->connecting.completeError(
            std::make_exception_ptr(std::runtime_error("refused")));
        loop.advance(500ms);
    }
    ASSERT_EQ(channels.size(), 52u) << "attempts go on without end";
    channels.back()->connecting.complete();
    EXPECT_EQ(channels.back()->sent, std::vector<Packet>{(Packet{'r', '1'})})
        << "a fresh registration per connection";
    EXPECT_EQ(connectionsStarted, 2);
}

TEST_F(AppConnectionTest, CallbacksOfAnEarlierAttemptAreIgnored) {
    auto connection = makeConnection(0);
    connection->start();
    channels[0]->connecting.complete();
    // A copy of the first attempt's callbacks, used below once a second attempt has replaced it.
    auto first = channels[0]->callbacks;
    first.onDisconnect();
    loop.runUntilIdle();
    ASSERT_EQ(channels.size(), 2u) << "an interval of 0 attempts again on the next turn";

    // If this stale call counted, it would end the current attempt and a third channel would
    // appear.
    first.onDisconnect();
    first.onPacket(Packet{'o', 'l', 'd'});
    loop.runUntilIdle();
    EXPECT_EQ(channels.size(), 2u);
    EXPECT_TRUE(received.empty());
}

// With no channel built there is no interval to ask for, so the connection needs a wait of its
// own. Running the loop idle must not build again, while one second must bring exactly one more
// build.
TEST_F(AppConnectionTest, ABuilderThatThrowsIsRetriedAfterAWait) {
    int builds = 0;
    AppConnection connection(
        loop,
        [&builds](BackendChannelCallbacks) -> std::unique_ptr<BackendChannel> {
            ++builds;
            throw std::runtime_error("no such address");
        },
        AppConnection::Handlers{.registration = [] { return Packet{'r'}; },
                                .connectionStarted = [] {},
                                .packetReceived = [](const Packet&) {}});
    connection.start();
    loop.runUntilIdle();
    EXPECT_EQ(builds, 1) << "a failing builder must not spin the loop";
    loop.advance(1s);
    EXPECT_EQ(builds, 2);
}

TEST_F(AppConnectionTest, DestructionDisconnectsAndSilencesLateCallbacks) {
    auto connection = makeConnection(500);
    connection->start();
    // This share keeps the record alive after `reset` has destroyed the connection and its
    // channel.
    auto state = channels[0];
    connection.reset();
    EXPECT_TRUE(state->disconnected);
    // The connect finishing late must not reach the handlers, which in real use may belong to
    // objects already gone.
    state->connecting.complete();
    EXPECT_EQ(connectionsStarted, 0);
}

}  // namespace
}  // namespace corvane::client
