/*
 * Opens data channels from the runtime's factory and checks that each is a port of its own, with
 * its own id, handler and message stream. Sending answers with a bool instead of throwing or
 * retrying, which sets these channels apart from the backend channel.
 */
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace corvane::native_runtime::testing {
namespace {

using DataChannelTest = RuntimeFixture;

TEST_F(DataChannelTest, ChannelsHaveDistinctIdsAndClosingOneLeavesTheOther) {
    auto factory = runtime_.dataChannelFactory();
    EXPECT_NE(factory, runtime_.dataChannelFactory()) << "a new factory each time";
    auto first = factory->open();
    auto second = factory->open();
    ASSERT_NE(first->id(), second->id());
    auto handler = std::make_shared<CountingHandler>();
    bridge_.handlers().setHandler(second->id(), handler);

    int firstDone = 0;
    std::vector<Packet> secondReceived;
    auto firstSubscription =
        first->messages().listen([](const Packet&) {}, {}, [&] { ++firstDone; });
    auto secondSubscription =
        second->messages().listen([&](const Packet& packet) { secondReceived.push_back(packet); });
    first->close();
    // Closing twice is allowed and ends the stream once, so the done callback runs one time.
    first->close();
    EXPECT_EQ(firstDone, 1);
    EXPECT_FALSE(first->send(bytes("x")));

    EXPECT_TRUE(second->send(bytes("still open")));
    EXPECT_EQ(handler->waitFor(1), std::vector<Packet>{bytes("still open")});
    bridge_.sendToUi(second->id(), bytes("reply"));
    // Packets from the Python side reach listeners through the loop, so it has to run before they
    // show up.
    loop_.runUntilIdle();
    EXPECT_EQ(secondReceived, std::vector<Packet>{bytes("reply")});
}

TEST_F(DataChannelTest, SendWithoutAHandlerAnswersFalseWithoutRetrying) {
    auto channel = runtime_.dataChannelFactory()->open();
    EXPECT_FALSE(channel->send(bytes("nobody")));
    // No timer means the packet is gone: the caller has to send it again.
    EXPECT_EQ(loop_.activeTimerCount(), 0u);
}

}  // namespace
}  // namespace corvane::native_runtime::testing
