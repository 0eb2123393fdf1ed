/*
 * Wires the platform plugins to one engine registry. Each plugin gets a registrar requested under
 * its own class name and registers itself through it. The calls run in sequence, so an exception
 * thrown by one ends the function before the later plugins are reached.
 */
#include "register_generated_plugins.h"

#include "platform/plugins/inert_plugins.h"
#include "platform/plugins/pasteboard_plugin.h"
#include "platform/plugins/python_embedding_plugin.h"
#include "platform/plugins/url_launcher_plugin.h"
#include "platform/plugins/window_manager_plugin.h"

namespace corvane::host {

// The main window passes its view controller as the registry, after making it the window's content
// and before the base class's `awakeFromNib`.
void RegisterGeneratedPlugins(engine::PluginRegistry& registry) {
    using namespace plugins;
    BatteryStatusPlugin::registerWithRegistrar(registry.registrarForPlugin("BatteryStatusPlugin"));
    NetworkConnectivityPlugin::registerWithRegistrar(
        registry.registrarForPlugin("NetworkConnectivityPlugin"));
    DeviceInformationPlugin::registerWithRegistrar(
        registry.registrarForPlugin("DeviceInformationPlugin"));
    FilePickerPlugin::registerWithRegistrar(registry.registrarForPlugin("FilePickerPlugin"));
    // This plugin's entry is `registerPluginClass`, not `registerWithRegistrar` as for the others;
    // it takes a registrar in the same way.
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
    // The main window also calls this plugin directly, through `hideAtLaunch`, when it is ordered.
    WindowManagerPlugin::registerWithRegistrar(registry.registrarForPlugin("WindowManagerPlugin"));
}

}  // namespace corvane::host
