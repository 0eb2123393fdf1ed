#pragma once

#include <memory>
#include <optional>

#include "platform/engine/plugin_registry.h"
#include "preferences_file.h"

namespace corvane::plugins {

// Keeps the app's key-value preferences (JSON values under text keys) in
// one file of the app's data folder, which the UI side names with "open"
// once it knows the app. The set is read on first use and every change is
// saved whole before its call answers; a change that cannot be saved is
// undone and its call fails.
class KeyValuePreferencesPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

  private:
    KeyValuePreferencesPlugin() = default;
    engine::Future<nlohmann::json> handle(const std::string& method,
                                          const nlohmann::json& arguments);
    // The set as loaded; throws what loading it throws.
    nlohmann::json& values();
    // Saves `changed` and keeps it as the set once it is on disk.
    void commit(nlohmann::json changed);

    // The file, once "open" has named it.
    std::optional<PreferencesFile> file_;
    // The set as on disk, once loaded.
    std::optional<nlohmann::json> values_;
};

}  // namespace corvane::plugins
