#pragma once

#include "platform/embed/embedding_runtime.h"
#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// The embedding runtime as a plugin: tells the UI side where the app's
// program lies and whether an interpreter already runs in the process.
class PythonEmbeddingPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

  private:
    PythonEmbeddingPlugin();
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);

    // The process's embedding runtime over its one bridge library.
    embed::EmbeddingRuntime runtime_;
};

}  // namespace corvane::plugins
