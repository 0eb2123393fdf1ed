#include "register_generated_plugins.h"

#include "platform/plugins/battery_status_plugin.h"
#include "platform/plugins/device_information_plugin.h"
#include "platform/plugins/file_picker_plugin.h"
#include "platform/plugins/inert_plugins.h"
#include "platform/plugins/key_value_preferences_plugin.h"
#include "platform/plugins/network_connectivity_plugin.h"
#include "platform/plugins/package_information_plugin.h"
#include "platform/plugins/pasteboard_plugin.h"
#include "platform/plugins/python_embedding_plugin.h"
#include "platform/plugins/screen_information_plugin.h"
#include "platform/plugins/unavailable_service_plugins.h"
#include "platform/plugins/url_launcher_plugin.h"
#include "platform/plugins/wake_lock_plugin.h"
#include "platform/plugins/window_manager_plugin.h"

namespace corvane::host {

void RegisterGeneratedPlugins(engine::PluginRegistry& registry) {
    using namespace plugins;
    BatteryStatusPlugin::registerWithRegistrar(registry.registrarForPlugin("BatteryStatusPlugin"));
    NetworkConnectivityPlugin::registerWithRegistrar(
        registry.registrarForPlugin("NetworkConnectivityPlugin"));
    DeviceInformationPlugin::registerWithRegistrar(
        registry.registrarForPlugin("DeviceInformationPlugin"));
    FilePickerPlugin::registerWithRegistrar(registry.registrarForPlugin("FilePickerPlugin"));
    PackageInformationPlugin::registerPluginClass(
        registry.registrarForPlugin("PackageInformationPlugin"));
    PasteboardPlugin::registerWithRegistrar(registry.registrarForPlugin("PasteboardPlugin"));
    ScreenBrightnessPlugin::registerWithRegistrar(
        registry.registrarForPlugin("ScreenBrightnessPlugin"));
    ScreenInformationPlugin::registerWithRegistrar(
        registry.registrarForPlugin("ScreenInformationPlugin"));
    PythonEmbeddingPlugin::registerWithRegistrar(
        registry.registrarForPlugin("PythonEmbeddingPlugin"));
    SharingPlugin::registerWithRegistrar(registry.registrarForPlugin("SharingPlugin"));
    KeyValuePreferencesPlugin::registerWithRegistrar(
        registry.registrarForPlugin("KeyValuePreferencesPlugin"));
    UrlLauncherPlugin::registerWithRegistrar(registry.registrarForPlugin("UrlLauncherPlugin"));
    WakeLockPlugin::registerWithRegistrar(registry.registrarForPlugin("WakeLockPlugin"));
    WebViewPlugin::registerWithRegistrar(registry.registrarForPlugin("WebViewPlugin"));
    WindowManagerPlugin::registerWithRegistrar(registry.registrarForPlugin("WindowManagerPlugin"));
}

}  // namespace corvane::host
