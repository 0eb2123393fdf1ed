#include "prepare_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app_identity.h"
#include "platform/client/desktop_setup.h"
#include "platform/engine/debug_print.h"
#include "platform_directories.h"

namespace corvane::shell {
namespace {

// The decimal process id as the file's whole content, replacing what was
// there, no line end. The folder must exist already.
void writePidFile(const std::string& path) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Cannot create the PID file " + path);
    }
    const std::string pid = std::to_string(::getpid());
    std::size_t written = 0;
    while (written < pid.size()) {
        const ssize_t count = ::write(file, pid.data() + written, pid.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(file);
            throw std::system_error(error, std::generic_category(),
                                    "Cannot write the PID file " + path);
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(file) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Cannot write the PID file " + path);
    }
}

void prepareDeveloperMode(AppState& state) {
    engine::debugPrint("Tavo app is running in Developer mode");
    state.pageUrl = state.args[0];
    // The closing brace with no opening one is part of both lines' fixed text:
    // what watches a developer-mode run matches them as they stand, so the
    // brace stays.
    if (state.args.size() >= 2) {
        engine::debugPrint("Args contain a path to PID file: " + state.args[1] + "}");
        writePidFile(state.args[1]);
    }
    if (state.args.size() >= 3) {
        state.assetsDir = state.args[2];
        engine::debugPrint("Args contain a path assets directory: " + state.args[2] + "}");
    }
}

void preparePackagedApp(ShellModule& module, const std::string& appDir) {
    AppState& state = module.state;
    state.appDir = appDir;
    state.assetsDir = (std::filesystem::path(appDir) / "assets").string();
    // Every app keeps its own folders, named after the id it was packaged
    // with.
    const std::string appId = readAppId(appDir);
    const auto dataDirectory = applicationSupportDirectory(appId) / "data";
    std::filesystem::create_directories(dataDirectory);
    std::filesystem::current_path(dataDirectory);
    const auto cacheDirectory = applicationCacheDirectory(appId);
    const auto temporary = temporaryDirectory(appId);

    auto& environment = state.environment();
    environment.putIfAbsent("TAVO_APP_STORAGE_DATA", [&] { return dataDirectory.string(); });
    environment.putIfAbsent("TAVO_APP_STORAGE_CACHE", [&] { return cacheDirectory.string(); });
    environment.putIfAbsent("TAVO_APP_STORAGE_TEMP", [&] { return temporary.string(); });
    state.consoleFilePath = (cacheDirectory / "console.log").string();
    environment.putIfAbsent("TAVO_APP_CONSOLE", [&] { return state.consoleFilePath; });
    // The platform's name, lower-cased, as the updater and the bootstrap
    // script read it.
    environment.putIfAbsent("TAVO_PLATFORM", [] { return std::string("linux"); });
    state.pageUrl = module.runtime.initBridges(environment);
}

void putAssetsDirectory(AppState& state) {
    if (state.assetsDir.empty()) return;
    state.environment().putIfAbsent("TAVO_ASSETS_DIR", [&] { return state.assetsDir; });
}

// Without a window (the headless host) there is no desktop to set up.
engine::Future<void> readyDesktop(ShellModule& module) {
    if (!module.clientContext) return engine::Future<void>::completed();
    return client::setUpDesktop(*module.clientContext, module.hideWindowOnStart);
}

// Developer mode when the command line names the program's address;
// otherwise packaged mode, which needs the app directory first.
engine::Future<void> prepareMode(ShellModule& module) {
    if (!module.state.args.empty()) {
        prepareDeveloperMode(module.state);
        return engine::Future<void>::completed();
    }
    return module.embedding.appDirectory().then(
        [&module](const std::string& appDir) { preparePackagedApp(module, appDir); });
}

}  // namespace

engine::Future<std::string> prepareApp(ShellModule& module) {
    AppState& state = module.state;
    auto debug = std::find(state.args.begin(), state.args.end(), "--debug");
    if (debug != state.args.end()) {
        state.args.erase(debug);
    } else {
        engine::setDebugPrintHook([](std::string_view) {});
    }
    return readyDesktop(module)                           // the window first,
        .then([&module] { return prepareMode(module); })  // then the mode's folders,
        .then([&state] {                                  // then what every mode shares
            putAssetsDirectory(state);
            return std::string();
        });
}

}  // namespace corvane::shell
