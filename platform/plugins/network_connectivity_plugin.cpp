/*
 * Reports the state of the network in two ways that share one snapshot function, connectivity(). A
 * "check" call takes a fresh snapshot and answers with it, while onChanged takes one whenever GIO
 * signals and sends it as an event if it differs from last_. A check leaves last_ alone, so it
 * cannot swallow an event that is still to come.
 */
#include "network_connectivity_plugin.h"

#include <gio/gio.h>

#include <memory>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

const char* connectivityName(GNetworkConnectivity connectivity) {
    switch (connectivity) {
        case G_NETWORK_CONNECTIVITY_LOCAL:
            return "local";
        case G_NETWORK_CONNECTIVITY_LIMITED:
            return "limited";
        case G_NETWORK_CONNECTIVITY_PORTAL:
            return "portal";
        case G_NETWORK_CONNECTIVITY_FULL:
            return "full";
    }
    // Reached by a value outside the four cases above.
    return "none";
}

}  // namespace

void NetworkConnectivityPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    auto plugin = std::unique_ptr<NetworkConnectivityPlugin>(
        new NetworkConnectivityPlugin(registrar.messenger()));
    registrar.messenger().setMethodCallHandler(
        channels::kNetworkConnectivity,
        [](const std::string& method, const nlohmann::json&) -> engine::Future<nlohmann::json> {
            if (method == "check") return engine::answered(connectivity());
            return engine::failed(std::make_exception_ptr(
                engine::MethodNotImplemented(channels::kNetworkConnectivity, method)));
        });
    registrar.addPlugin(std::move(plugin));
}

NetworkConnectivityPlugin::NetworkConnectivityPlugin(engine::PluginMessenger& messenger)
    : messenger_(messenger), last_(connectivity()) {
    handler_ = g_signal_connect(g_network_monitor_get_default(), "network-changed",
                                G_CALLBACK(&NetworkConnectivityPlugin::onChanged), this);
}

NetworkConnectivityPlugin::~NetworkConnectivityPlugin() {
    // The default monitor lives on after the plugin and would otherwise call onChanged with a
    // dangling pointer.
    g_signal_handler_disconnect(g_network_monitor_get_default(), handler_);
}

nlohmann::json NetworkConnectivityPlugin::connectivity() {
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    const bool available = g_network_monitor_get_network_available(monitor);
    return {{"connectivity", connectivityName(g_network_monitor_get_connectivity(monitor))},
            {"available", available},
            {"metered", available && g_network_monitor_get_network_metered(monitor)}};
}

void NetworkConnectivityPlugin::onChanged(void*, int, void* self) {
    auto& plugin = *static_cast<NetworkConnectivityPlugin*>(self);
    auto now = connectivity();
    // The whole snapshot is compared, so a network that stays "full" but turns metered still
    // counts as a change, while a repeated signal with equal values stops here.
    if (now == plugin.last_) return;
    plugin.last_ = now;
    plugin.messenger_.sendEvent(channels::kNetworkConnectivity, now);
}

}  // namespace corvane::plugins
