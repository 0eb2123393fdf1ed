#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// The battery's charge and state from UPower (its display device, which
// sums up the machine's batteries) on the system bus. Without a system bus,
// without UPower or without a battery the call fails, saying which.
class BatteryStatusPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

    // {"level": 0 to 100, "state": "charging" | "discharging" | "full" |
    //  "empty" | "pending_charge" | "pending_discharge" | "unknown",
    //  "charging": bool} from UPower's device properties.
    static nlohmann::json batteryFromProperties(const nlohmann::json& properties);

  private:
    static engine::Future<nlohmann::json> battery();
};

}  // namespace corvane::plugins
