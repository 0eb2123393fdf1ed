#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// The machine's network connectivity as GIO's network monitor sees it:
// answered on request, and sent as an event on the same channel name
// whenever it changes.
class NetworkConnectivityPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);
    ~NetworkConnectivityPlugin() override;

    // {"connectivity": "none" | "local" | "limited" | "portal" | "full",
    //  "available": bool, "metered": bool}
    static nlohmann::json connectivity();

  private:
    explicit NetworkConnectivityPlugin(engine::PluginMessenger& messenger);
    static void onChanged(void* monitor, int available, void* self);

    // Where the changes go.
    engine::PluginMessenger& messenger_;
    // The signal handler on the default monitor (which GIO owns).
    unsigned long handler_ = 0;
    // What was last sent, so that a change GIO reports twice goes out once.
    nlohmann::json last_;
};

}  // namespace corvane::plugins
