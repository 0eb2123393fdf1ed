#include "prepare_app.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "platform/engine/debug_print.h"
#include "platform_directories.h"

namespace corvane::shell {
namespace {

void preparePackagedApp(AppState& state, const std::string& appDir, native_runtime::NativeRuntime& runtime) {
    state.appDir = appDir;
    state.assetsDir = (std::filesystem::path(appDir) / "assets").string();
    const auto dataDirectory = applicationSupportDirectory() / "data";
    std::filesystem::create_directories(dataDirectory);
    std::filesystem::current_path(dataDirectory);
    const auto cacheDirectory = applicationCacheDirectory();
    const auto temporary = temporaryDirectory();

    auto& environment = state.environment();
    environment.putIfAbsent("TAVO_APP_STORAGE_DATA", [&] { return dataDirectory.string(); });
    environment.putIfAbsent("TAVO_APP_STORAGE_CACHE", [&] { return cacheDirectory.string(); });
    environment.putIfAbsent("TAVO_APP_STORAGE_TEMP", [&] { return temporary.string(); });
    state.consoleFilePath = (cacheDirectory / "console.log").string();
    environment.putIfAbsent("TAVO_APP_CONSOLE", [&] { return state.consoleFilePath; });
    environment.putIfAbsent("TAVO_PLATFORM", [] { return std::string("linux"); });
    state.pageUrl = runtime.initBridges(environment);
}

}  // namespace

engine::Future<std::string> prepareApp(AppState& state, const embed::EmbeddingRuntime& embedding,
                                       native_runtime::NativeRuntime& runtime) {
    engine::Completer<std::string> completer;
    auto debug = std::find(state.args.begin(), state.args.end(), "--debug");
    if (debug != state.args.end()) {
        state.args.erase(debug);
    } else {
        engine::setDebugPrintHook([](std::string_view) {});
    }
    if (!state.args.empty()) {
        completer.completeError(std::make_exception_ptr(
            std::runtime_error("Developer mode needs the app window, which this build does not have yet")));
        return completer.future();
    }
    embedding.appDirectory().then(
        [&state, &runtime, completer](const std::string& appDir) mutable {
            try {
                preparePackagedApp(state, appDir, runtime);
                if (!state.assetsDir.empty()) {
                    state.environment().putIfAbsent("TAVO_ASSETS_DIR", [&] { return state.assetsDir; });
                }
                completer.complete(std::string());
            } catch (...) {
                completer.completeError(std::current_exception());
            }
        },
        [completer](std::exception_ptr error) mutable { completer.completeError(error); });
    return completer.future();
}

}  // namespace corvane::shell
