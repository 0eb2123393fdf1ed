/*
 * Checks what initBridges() sets up: the two ports, their environment entries, the page URL and
 * the factory that gives embedded apps their own ports. Entries are added only where absent, so
 * inherited values stay, while the URL always carries the port just opened. The last test covers
 * EnvironmentMap alone, without the fixture.
 */
#include <gtest/gtest.h>

#include "runtime_fixture.h"

namespace corvane::native_runtime::testing {
namespace {

using InitBridgesTest = RuntimeFixture;

TEST_F(InitBridgesTest, OpensProtocolThenExitPortAndPublishesThemWithThePageUrl) {
    EnvironmentMap environment;
    environment.putIfAbsent("PATH", [] { return "/bin"; });
    EXPECT_FALSE(runtime_.protocolPort());
    const std::string url = runtime_.initBridges(environment);
    const auto protocol = runtime_.protocolPort()->port();
    const auto exit = runtime_.exitPort()->port();
    // Port numbers grow in the order of opening, so this shows that the protocol port came first.
    EXPECT_LT(protocol, exit);
    EXPECT_EQ(url, "kestbridge://" + std::to_string(protocol));
    // Entries keep their insertion order and the comparison checks it: the existing PATH, then the
    // protocol port, then the exit port.
    EXPECT_EQ(environment.entries(),
              (EnvironmentMap::Entries{{"PATH", "/bin"},
                                       {"TAVO_KEST_BRIDGE_PORT", std::to_string(protocol)},
                                       {"TAVO_KEST_BRIDGE_EXIT_PORT", std::to_string(exit)}}));
    EXPECT_TRUE(factory_);
}

// Here the environment and the URL disagree on purpose: a program reading the entry sees 11, while
// the page gets the number of the new port.
TEST_F(InitBridgesTest, InheritedPortEntriesWinWhileTheUrlCarriesTheNewPort) {
    EnvironmentMap environment;
    environment.putIfAbsent("TAVO_KEST_BRIDGE_PORT", [] { return "11"; });
    environment.putIfAbsent("TAVO_KEST_BRIDGE_EXIT_PORT", [] { return "12"; });
    const std::string url = runtime_.initBridges(environment);
    EXPECT_EQ(environment.find("TAVO_KEST_BRIDGE_PORT"), "11");
    EXPECT_EQ(environment.find("TAVO_KEST_BRIDGE_EXIT_PORT"), "12");
    EXPECT_EQ(url, "kestbridge://" + std::to_string(runtime_.protocolPort()->port()));
}

TEST_F(InitBridgesTest, EmbeddedAppsGetPortsOfTheirOwnAndClosingOneLeavesTheRest) {
    EnvironmentMap environment;
    runtime_.initBridges(environment);
    // factory_ is filled by initBridges() through the fixture's install callback, so it can be
    // called only after that.
    EmbeddedBridge first = factory_();
    EmbeddedBridge second = factory_();
    EXPECT_NE(first.port, second.port);
    EXPECT_NE(first.port, runtime_.protocolPort()->port());

    // One handler serves both ports, so a single list shows the packets of both in order of
    // arrival.
    auto handler = std::make_shared<CountingHandler>();
    bridge_.handlers().setHandler(second.port, handler);
    bridge_.handlers().setHandler(runtime_.protocolPort()->port(), handler);
    auto firstChannel =
        first.channelBuilder({.onDisconnect = [] {}, .onPacket = [](const Packet&) {}});
    auto secondChannel =
        second.channelBuilder({.onDisconnect = [] {}, .onPacket = [](const Packet&) {}});
    first.close();
    // The channel was built before the close and still notices it, since sending goes to the port
    // itself.
    EXPECT_THROW(firstChannel->send(bytes("gone")), embed::BridgePortClosed);
    secondChannel->send(bytes("embedded"));
    (*runtime_.channelBuilder())({.onDisconnect = [] {}, .onPacket = [](const Packet&) {}})
        ->send(bytes("main"));
    EXPECT_EQ(handler->waitFor(2), (std::vector<Packet>{bytes("embedded"), bytes("main")}));
    EXPECT_TRUE(second.dataChannelFactory->open()->id() != second.port);
}

TEST(EnvironmentMap, CopiesTheProcessEnvironmentAndComputesOnlyAbsentValues) {
    // Has to be set before the copy is made, as the map takes the variables over at that moment.
    setenv("CORVANE_TEST_INHERITED", "inherited", 1);
    auto environment = EnvironmentMap::fromProcessEnvironment();
    bool computed = false;
    // The value is passed as a function so that it is worked out only when the name is absent. The
    // flag shows that it was not called.
    environment.putIfAbsent("CORVANE_TEST_INHERITED", [&] {
        computed = true;
        return std::string("computed");
    });
    EXPECT_FALSE(computed);
    EXPECT_EQ(environment.find("CORVANE_TEST_INHERITED"), "inherited");
    environment.putIfAbsent("CORVANE_TEST_NEW", [] { return "new"; });
    EXPECT_EQ(environment.entries().back(),
              (std::pair<std::string, std::string>{"CORVANE_TEST_NEW", "new"}));
}

}  // namespace
}  // namespace corvane::native_runtime::testing
