/*
 * Answers "deviceInfo" with one JSON object gathered from GLib, uname and the C locale. Everything
 * is read anew on each call and nothing is kept, so the handler needs no plugin state and returns
 * a future that is already answered.
 */
#include "device_information_plugin.h"

#include <glib.h>
#include <sys/utsname.h>

#include <clocale>
#include <memory>

#include "channel_names.h"

namespace corvane::plugins {
namespace {

// A key that the system leaves out becomes JSON null, not an empty text. The string is copied into
// the JSON value before it is freed.
nlohmann::json osInfo(const char* key) {
    char* value = g_get_os_info(key);
    if (value == nullptr) return nullptr;
    nlohmann::json text = value;
    g_free(value);
    return text;
}

}  // namespace

void DeviceInformationPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    registrar.messenger().setMethodCallHandler(
        channels::kDeviceInformation,
        [](const std::string& method, const nlohmann::json&) -> engine::Future<nlohmann::json> {
            if (method == "deviceInfo") return engine::answered(deviceInfo());
            return engine::failed(std::make_exception_ptr(
                engine::MethodNotImplemented(channels::kDeviceInformation, method)));
        });
    registrar.addPlugin(std::make_unique<DeviceInformationPlugin>());
}

nlohmann::json DeviceInformationPlugin::deviceInfo() {
    struct utsname system {};
    // If uname fails, kernelVersion and machine become null and the rest is still reported.
    const bool named = ::uname(&system) == 0;
    nlohmann::json languages = nlohmann::json::array();
    // The list ends with a null pointer and belongs to GLib, so it is not freed.
    for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
        languages.push_back(*name);
    }
    // The messages' locale: what the user reads the app in.
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    // Each inner list is a pair that starts with a text, which is what makes the JSON library
    // build an object and not an array.
    return {{"platform", "linux"},
            {"osName", osInfo(G_OS_INFO_KEY_NAME)},
            {"osVersion", osInfo(G_OS_INFO_KEY_VERSION_ID)},
            {"osPrettyName", osInfo(G_OS_INFO_KEY_PRETTY_NAME)},
            {"kernelVersion", named ? nlohmann::json(system.release) : nlohmann::json(nullptr)},
            {"machine", named ? nlohmann::json(system.machine) : nlohmann::json(nullptr)},
            {"hostName", g_get_host_name()},
            {"locale", locale != nullptr ? locale : "C"},
            {"languages", std::move(languages)}};
}

}  // namespace corvane::plugins
