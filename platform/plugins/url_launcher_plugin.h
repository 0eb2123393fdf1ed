#pragma once

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// Opens an address in the desktop's handler for it (the browser, the mail
// program). Which addresses may be opened is the caller's decision.
class UrlLauncherPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

  private:
    static engine::Future<nlohmann::json> handle(const std::string& method,
                                                 const nlohmann::json& arguments);
};

}  // namespace corvane::plugins
