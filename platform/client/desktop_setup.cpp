#include "desktop_setup.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/plugins/channel_names.h"

namespace corvane::client {
namespace {

struct Step {
    const char* method;
    nlohmann::json arguments;
};

// Calls the steps one after another, each once the one before answered.
void runSteps(engine::PluginMessenger& plugins, std::shared_ptr<std::vector<Step>> steps,
              std::size_t next, engine::Completer<void> done) {
    if (next == steps->size()) {
        done.complete();
        return;
    }
    const Step& step = (*steps)[next];
    plugins.invokeMethod(plugins::channels::kWindowManager, step.method, step.arguments)
        .then([&plugins, steps, next,
               done](const nlohmann::json&) { runSteps(plugins, steps, next + 1, done); },
              [done](std::exception_ptr error) mutable { done.completeError(error); });
}

}  // namespace

engine::Future<void> setUpDesktop(ClientContext& context, bool hideWindow) {
    auto steps = std::make_shared<std::vector<Step>>(std::vector<Step>{
        {"ensureInitialized", nlohmann::json::object()},
        {"waitUntilReadyToShow", nlohmann::json::object()},
        {"setFullScreen", {{"isFullScreen", false}}},
        {"unmaximize", nlohmann::json::object()},
        {"restore", nlohmann::json::object()},
    });
    const bool hidden = hideWindow || std::getenv("TAVO_HIDE_WINDOW_ON_START") != nullptr;
    if (!hidden) {
        steps->push_back({"show", nlohmann::json::object()});
        steps->push_back({"focus", nlohmann::json::object()});
    }
    engine::Completer<void> done;
    runSteps(context.plugins, steps, 0, done);
    return done.future();
}

}  // namespace corvane::client
