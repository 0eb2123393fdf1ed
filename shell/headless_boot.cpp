/*
 * Prepares the app, runs its Python program and prints the outcome to standard error. Preparation
 * leaves the folders, environment and console path in the module state, from which the run's
 * settings are filled. The callbacks refer to the module and host, so both must outlive the
 * pending futures.
 */
#include "headless_boot.h"

#include <cstdio>
#include <string_view>

#include "platform/engine/debug_print.h"
#include "prepare_app.h"

namespace corvane::shell {
namespace {

// The lengths are passed along because a string_view need not end in a zero byte.
void showError(engine::AppHost& host, std::string_view heading, std::string_view text) {
    std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(heading.size()), heading.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    host.quit(1);
}

void runHeadless(ShellModule& module, const std::vector<std::string>& args) {
    engine::AppHost& host = module.host;
    // prepareApp has already taken out one "--debug", so that flag alone still runs the packaged
    // app; anything left means developer mode.
    if (!module.state.args.empty()) {
        showError(host, "Error starting app", "Developer mode needs a display to show the app");
        return;
    }
    const native_runtime::PythonAppSettings settings{
        .appDir = module.state.appDir,
        .environment = module.state.environment(),
        .consoleFilePath = module.state.consoleFilePath,
    };
    // A run that completes is shown like a failed one, with its console text, and also quits with
    // status 1.
    module.runtime.runPythonApp(args, settings)
        .then(
            [&host](const std::string& console) { showError(host, "Error running app", console); },
            [&host](std::exception_ptr error) {
                showError(host, "Error running app", engine::describeError(error));
            });
}

}  // namespace

void bootHeadless(ShellModule& module, const std::vector<std::string>& args) {
    module.state.args = args;
    engine::AppHost& host = module.host;
    // args is captured by copy because prepareApp edits state.args; the program still receives
    // "--debug".
    prepareApp(module).then([&module, args](const std::string&) { runHeadless(module, args); },
                            [&host](std::exception_ptr error) {
                                showError(host, "Error starting app", engine::describeError(error));
                            });
}

}  // namespace corvane::shell
