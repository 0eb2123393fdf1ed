#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// What the app's package says about the app: its id, name and version. The
// UI side describes the package with "describe" once it has read it (or
// the reason it could not); until then the answer says it is not known.
class PackageInformationPlugin final : public engine::Plugin {
  public:
    // The kind registers through a class-level call rather than a
    // register-with-registrar operation of its own.
    static void registerPluginClass(engine::PluginRegistrar& registrar);

  private:
    PackageInformationPlugin() = default;
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);

    // {"appId", "name", "version"} once described.
    nlohmann::json package_;
    // Why there is none, when the UI side said so.
    std::string unavailable_ =
        "The package information is not available: the app's package has not been read yet";
};

}  // namespace corvane::plugins
