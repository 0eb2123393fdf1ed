/*
 * Builds a list of window manager calls and chains them into one future, so that each plugin call
 * starts only after the one before has succeeded.
 */
#include "desktop_setup.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/plugins/channel_names.h"

namespace corvane::client {
namespace {

struct Step {
    // A bare pointer is enough because the names are string literals, which stay valid until the
    // last callback.
    const char* method;
    nlohmann::json arguments;
};

}  // namespace

engine::Future<void> setUpDesktop(ClientContext& context, bool hideWindow) {
    std::vector<Step> steps{
        {"ensureInitialized", nlohmann::json::object()},
        {"waitUntilReadyToShow", nlohmann::json::object()},
        {"setFullScreen", {{"isFullScreen", false}}},
        {"unmaximize", nlohmann::json::object()},
        {"restore", nlohmann::json::object()},
    };
    const bool hidden = hideWindow || std::getenv("TAVO_HIDE_WINDOW_ON_START") != nullptr;
    if (!hidden) {
        steps.push_back({"show", nlohmann::json::object()});
        steps.push_back({"focus", nlohmann::json::object()});
    }
    // One after another, each once the one before answered; a failing step
    // ends the set-up with its error.
    auto done = engine::Future<void>::completed();
    for (Step& step : steps) {
        // The step moves into its callback because the vector may be gone when a later answer
        // arrives. The messenger is held by reference and must outlive the chain.
        done = done.then([&plugins = context.plugins, step = std::move(step)] {
            return plugins
                .invokeMethod(plugins::channels::kWindowManager, step.method, step.arguments)
                .then([](const nlohmann::json&) {});
        });
    }
    return done;
}

}  // namespace corvane::client
