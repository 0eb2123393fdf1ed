#include "headless_boot.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app_state.h"
#include "native_runtime/native_runtime.h"
#include "platform/embed/bridge_library.h"
#include "platform/embed/embedding_runtime.h"
#include "platform/engine/debug_print.h"
#include "prepare_app.h"

namespace corvane::shell {
namespace {

// Everything the library keeps while the engine runs it; made once per start
// of the library and never destroyed, as the interpreter may still use the
// bridge while the process ends.
struct ShellModule {
    explicit ShellModule(engine::AppHost& host)
        : embedding(embed::BridgeLibrary::shared()),
          runtime(native_runtime::RuntimeServices{
              .loop = host.loop,
              .bridge = embed::BridgeLibrary::shared(),
              .embedding = embedding,
              .exitProcess =
                  [](int status) {
                      embed::BridgeLibrary::shared().exitNow(status);
                  },
              // No client exists yet to start embedded apps.
              .installEmbeddedBridgeFactory = [](native_runtime::EmbeddedBridgeFactory) {},
          }) {}

    embed::EmbeddingRuntime embedding;
    native_runtime::NativeRuntime runtime;
    AppState state;
};

void showError(engine::AppHost& host, std::string_view heading, std::string_view text) {
    std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(heading.size()), heading.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    host.quit(1);
}

}  // namespace

void bootHeadless(engine::AppHost& host, const std::vector<std::string>& args) {
    auto* module = new ShellModule(host);
    module->state.args = args;
    prepareApp(module->state, module->embedding, module->runtime)
        .then(
            [module, &host, args](const std::string&) {
                const native_runtime::PythonAppSettings settings{
                    .appDir = module->state.appDir,
                    .environment = module->state.environment(),
                    .consoleFilePath = module->state.consoleFilePath,
                };
                module->runtime.runPythonApp(args, settings)
                    .then([&host](const std::string& console) { showError(host, "Error running app", console); },
                          [&host](std::exception_ptr error) {
                              showError(host, "Error running app", engine::describeError(error));
                          });
            },
            [&host](std::exception_ptr error) {
                showError(host, "Error starting app", engine::describeError(error));
            });
}

}  // namespace corvane::shell
