#pragma once

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// Puts text on the desktop's clipboard and reads it back.
class PasteboardPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

  private:
    static engine::Future<nlohmann::json> handle(engine::PluginRegistrar& registrar,
                                                 const std::string& method,
                                                 const nlohmann::json& arguments);
};

}  // namespace corvane::plugins
