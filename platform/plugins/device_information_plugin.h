#pragma once

#include <nlohmann/json.hpp>

#include "platform/engine/plugin_registry.h"

namespace corvane::plugins {

// What the machine says about itself: the operating system (os-release),
// the kernel, the host name and the user's locale.
class DeviceInformationPlugin final : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar);

    // {"platform": "linux", "osName", "osVersion", "osPrettyName" (null where
    //  os-release leaves them out), "kernelVersion", "machine", "hostName",
    //  "locale" (e.g. "de_DE.UTF-8", "C"), "languages" (the user's, most
    //  wanted first)}
    static nlohmann::json deviceInfo();
};

}  // namespace corvane::plugins
