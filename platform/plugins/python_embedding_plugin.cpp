/*
 * Answers two calls on the Python embedding channel and rejects the rest with
 * MethodNotImplemented. Registration builds the plugin, points the channel's handler at it and
 * hands it to the registrar; handle() then asks the shared bridge library or the runtime built
 * over it.
 */
#include "python_embedding_plugin.h"

#include <memory>

#include "channel_names.h"
#include "platform/embed/bridge_library.h"

namespace corvane::plugins {

void PythonEmbeddingPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<PythonEmbeddingPlugin>(new PythonEmbeddingPlugin());
    registrar.messenger().setMethodCallHandler(
        channels::kPythonEmbedding,
        [self = plugin.get()](const std::string& method, const nlohmann::json& arguments) {
            return self->handle(method, arguments);
        });
    // Moved last: the handler took its raw pointer above, which the move leaves valid, while
    // plugin.get() would be null afterwards.
    registrar.addPlugin(std::move(plugin));
}

PythonEmbeddingPlugin::PythonEmbeddingPlugin() : runtime_(embed::BridgeLibrary::shared()) {}

engine::Future<nlohmann::json> PythonEmbeddingPlugin::handle(const std::string& method,
                                                             const nlohmann::json&) {
    if (method == "pythonInitialized")
        return engine::answered(embed::BridgeLibrary::shared().pythonInitialized());
    if (method == "appDirectory") {
        return runtime_.appDirectory().then(
            [](const std::string& folder) { return nlohmann::json(folder); });
    }
    return engine::failed(
        std::make_exception_ptr(engine::MethodNotImplemented(channels::kPythonEmbedding, method)));
}

}  // namespace corvane::plugins
