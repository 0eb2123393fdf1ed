/*
 * Wires the bridge, the embedding and the client's hook together from what the engine passed in,
 * and reads the generated settings once.
 */
#include "shell_module.h"

#include "platform/embed/bridge_library.h"
#include "platform/engine/app_view.h"
#include "tavo_generated.h"

namespace corvane::shell {

ShellModule::ShellModule(engine::AppHost& engineHost)
    : host(engineHost),
      embedding(embed::BridgeLibrary::shared()),
      runtime(native_runtime::RuntimeServices{
          .loop = engineHost.loop,
          .bridge = embed::BridgeLibrary::shared(),
          .embedding = embedding,
          .exitProcess = [](int status) { embed::BridgeLibrary::shared().exitNow(status); },
          .installEmbeddedBridgeFactory =
              [this](native_runtime::EmbeddedBridgeFactory factory) {
                  // The hook is declared before `runtime`, so it is already constructed whenever
                  // this callback runs.
                  embeddedAppHook.install(std::move(factory));
              },
      }),
      hideWindowOnStart(tavo_generated::hideWindowOnStart()),
      bootScreenOptions(tavo_generated::bootScreenOptions()) {
    // A null view means headless: `clientContext` then stays empty.
    if (engineHost.view != nullptr)
        clientContext.emplace(client::ClientContext{engineHost.loop, engineHost.view->messenger()});
}

}  // namespace corvane::shell
