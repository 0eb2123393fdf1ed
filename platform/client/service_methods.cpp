/*
 * Finds a page method's name in a fixed table and starts the plugin call its row describes,
 * handing back that call's future. A name without a row gives an empty optional, not a failed
 * future, so the caller can tell "not a service method" from a service call that went wrong.
 */
#include "service_methods.h"

#include <array>

#include "platform/plugins/channel_names.h"

namespace corvane::client {
namespace {

// Holds bare pointers, so the texts must live as long as the table; string literals do.
struct ServiceMethod {
    const char* pageMethod;
    const char* channel;
    const char* pluginMethod;
};

// The page name is the key and must be unique, since the first match wins. Plugin names may repeat
// across channels: "preferences_get" and "get_screen_brightness" both call "get". The array's size
// follows from its rows, so a new method needs just a new row.
constexpr std::array kServiceMethods{
    ServiceMethod{"clipboard_set_text", plugins::channels::kPasteboard, "setText"},
    ServiceMethod{"clipboard_get_text", plugins::channels::kPasteboard, "getText"},
    ServiceMethod{"preferences_get", plugins::channels::kKeyValuePreferences, "get"},
    ServiceMethod{"preferences_set", plugins::channels::kKeyValuePreferences, "set"},
    ServiceMethod{"preferences_remove", plugins::channels::kKeyValuePreferences, "remove"},
    ServiceMethod{"preferences_keys", plugins::channels::kKeyValuePreferences, "keys"},
    ServiceMethod{"preferences_clear", plugins::channels::kKeyValuePreferences, "clear"},
    ServiceMethod{"pick_files", plugins::channels::kFilePicker, "pickFiles"},
    ServiceMethod{"save_file", plugins::channels::kFilePicker, "saveFile"},
    ServiceMethod{"get_directory_path", plugins::channels::kFilePicker, "getDirectoryPath"},
    ServiceMethod{"connectivity", plugins::channels::kNetworkConnectivity, "check"},
    ServiceMethod{"device_info", plugins::channels::kDeviceInformation, "deviceInfo"},
    ServiceMethod{"package_info", plugins::channels::kPackageInformation, "packageInfo"},
    ServiceMethod{"screens", plugins::channels::kScreenInformation, "screens"},
    ServiceMethod{"wake_lock_enable", plugins::channels::kWakeLock, "enable"},
    ServiceMethod{"wake_lock_disable", plugins::channels::kWakeLock, "disable"},
    ServiceMethod{"wake_lock_is_enabled", plugins::channels::kWakeLock, "isEnabled"},
    ServiceMethod{"battery", plugins::channels::kBatteryStatus, "battery"},
    ServiceMethod{"get_screen_brightness", plugins::channels::kScreenBrightness, "get"},
    ServiceMethod{"set_screen_brightness", plugins::channels::kScreenBrightness, "set"},
    ServiceMethod{"share", plugins::channels::kSharing, "share"},
};

}  // namespace

std::optional<engine::Future<nlohmann::json>> callService(engine::PluginMessenger& plugins,
                                                          const std::string& method,
                                                          const nlohmann::json& arguments) {
    for (const auto& service : kServiceMethods) {
        // Compares the text, not the pointers, and in exact case: "Battery" matches no row.
        if (method == service.pageMethod) {
            return plugins.invokeMethod(service.channel, service.pluginMethod, arguments);
        }
    }
    return std::nullopt;
}

}  // namespace corvane::client
