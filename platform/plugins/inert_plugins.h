#pragma once

#include <memory>

#include "platform/engine/plugin_registry.h"

// The plugin kinds this system registers but never calls. On this platform
// each one registers and does nothing more: it opens no channel, so a call
// to it fails as not implemented.
namespace corvane::plugins {

template <typename Kind>
class InertPlugin : public engine::Plugin {
  public:
    static void registerWithRegistrar(engine::PluginRegistrar& registrar) {
        registrar.addPlugin(std::make_unique<Kind>());
    }
};

class BatteryStatusPlugin final : public InertPlugin<BatteryStatusPlugin> {};
class NetworkConnectivityPlugin final : public InertPlugin<NetworkConnectivityPlugin> {};
class DeviceInformationPlugin final : public InertPlugin<DeviceInformationPlugin> {};
class FilePickerPlugin final : public InertPlugin<FilePickerPlugin> {};
class ScreenBrightnessPlugin final : public InertPlugin<ScreenBrightnessPlugin> {};
class ScreenInformationPlugin final : public InertPlugin<ScreenInformationPlugin> {};
class SharingPlugin final : public InertPlugin<SharingPlugin> {};
class KeyValuePreferencesPlugin final : public InertPlugin<KeyValuePreferencesPlugin> {};
class WakeLockPlugin final : public InertPlugin<WakeLockPlugin> {};
class WebViewPlugin final : public InertPlugin<WebViewPlugin> {};

// The package-information kind registers through a class-level call rather
// than a register-with-registrar operation of its own.
class PackageInformationPlugin final : public engine::Plugin {
  public:
    static void registerPluginClass(engine::PluginRegistrar& registrar) {
        registrar.addPlugin(std::make_unique<PackageInformationPlugin>());
    }
};

}  // namespace corvane::plugins
