/*
 * Checks two routes between a page and the plugin messenger. Events sent on plugin channels pass
 * through ServiceEvents to a page description whose event callback appends to a vector; calls made
 * through pageMethods reach a handler registered on a channel. Both tests compare what was
 * recorded straight after each call, with no loop running, so they rely on delivery within the
 * call itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/client/page_methods.h"
#include "platform/client/service_events.h"
#include "platform/plugins/channel_names.h"

namespace corvane::client {
namespace {

using nlohmann::json;

// Builds a page control with id 0. The callback keeps a reference to `sent`, so the vector must
// outlive the returned description; the control id is not recorded.
ControlDescription page(json props, std::vector<std::tuple<std::string, json>>& sent) {
    protocol::ControlRecord record;
    record.id = 0;
    record.type = "Page";
    record.props = std::move(props);
    return ControlDescription(std::move(record),
                              [&sent](ControlId, const std::string& name, const json& data) {
                                  sent.emplace_back(name, data);
                              });
}

TEST(ServiceEvents, APluginsEventsReachTheProgramAsPageEventsWhileHandled) {
    engine::PluginMessenger plugins;
    std::vector<std::tuple<std::string, json>> sent;
    // This prop marks the event as handled; the recorded name is the same without `on_`.
    auto description = page({{"on_connectivity_change", true}}, sent);
    {
        // The inner scope destroys `events` while `plugins` and `description` live on, so the
        // count of 1 below also covers the end of forwarding.
        ServiceEvents events(plugins, description);
        plugins.sendEvent(plugins::channels::kNetworkConnectivity, {{"connectivity", "none"}});
        // Not handled by the page: not sent.
        plugins.sendEvent(plugins::channels::kScreenInformation, {{"monitors", json::array()}});
        plugins.sendEvent("corvane/elsewhere", 1);
    }
    // The page has gone: nothing more is passed on.
    plugins.sendEvent(plugins::channels::kNetworkConnectivity, {{"connectivity", "full"}});
    // Stops the test on a wrong count, since `sent[0]` would be out of range for an empty vector.
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0], std::make_tuple(std::string("connectivity_change"),
                                       json({{"connectivity", "none"}})));
}

// The page's service methods go to their plugin with the program's
// arguments; the plugin's answer and errors come back as they are.
TEST(PageMethods, AServiceMethodReachesItsPluginUnchanged) {
    engine::PluginMessenger plugins;
    std::vector<std::tuple<std::string, std::string, json>> calls;
    plugins.setMethodCallHandler(plugins::channels::kKeyValuePreferences,
                                 [&](const std::string& method, const json& arguments) {
                                     calls.emplace_back("preferences", method, arguments);
                                     return engine::answered({{"found", false}});
                                 });
    // `preferences_get` is expected to arrive at the handler as plain `get`, because the channel
    // already tells which service is meant.
    auto methods = pageMethods(plugins);
    json answer;
    methods("preferences_get", {{"key", "theme"}}).then([&](const json& value) { answer = value; });
    EXPECT_EQ(answer, json({{"found", false}}));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0], std::make_tuple(std::string("preferences"), std::string("get"),
                                        json({{"key", "theme"}})));

    std::string error;
    // An exception_ptr can only be read by throwing it again, hence the try block.
    const auto failed = [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& reason) {
            error = reason.what();
        }
    };
    // A plugin that is not registered, and a page method nobody has.
    methods("pick_files", json::object()).then([](const json&) {}, failed);
    EXPECT_EQ(error, "No plugin implements pickFiles on channel corvane/file_picker");
    // `error` still holds the text of the failure before, so the different text expected next
    // shows that this call failed too.
    methods("teleport", json::object()).then([](const json&) {}, failed);
    EXPECT_EQ(error, "Control 0 has no method teleport");
}

}  // namespace
}  // namespace corvane::client
