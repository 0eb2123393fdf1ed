/*
 * Hands the address in a launch call to the desktop's default handler and answers whether that
 * worked. GIO does the launch asynchronously: handle() returns a future at once, and the callback
 * completes it later with true or false. No state is kept between calls.
 */
#include "url_launcher_plugin.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>

#include "channel_names.h"
#include "platform/engine/debug_print.h"

namespace corvane::plugins {

void UrlLauncherPlugin::registerWithRegistrar(engine::PluginRegistrar& registrar) {
    registrar.messenger().setMethodCallHandler(channels::kUrlLauncher, &UrlLauncherPlugin::handle);
    registrar.addPlugin(std::unique_ptr<UrlLauncherPlugin>(new UrlLauncherPlugin()));
}

engine::Future<nlohmann::json> UrlLauncherPlugin::handle(const std::string& method,
                                                         const nlohmann::json& arguments) {
    if (method != "launch") {
        return engine::failed(
            std::make_exception_ptr(engine::MethodNotImplemented(channels::kUrlLauncher, method)));
    }
    const auto url = arguments.find("url");
    // get_ptr gives null for a value that is not text, so a missing url and one such as 7 end in
    // the same error.
    const std::string* address =
        url == arguments.end() ? nullptr : url->get_ptr<const std::string*>();
    if (address == nullptr) throw std::invalid_argument("launch needs a text argument \"url\"");
    // On the heap because the GIO callback runs after this call has returned and carries one plain
    // pointer. The unique_ptr in the callback takes it over and frees it after the answer.
    auto* completer = new engine::Completer<nlohmann::json>();
    auto future = completer->future();
    g_app_info_launch_default_for_uri_async(
        address->c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<engine::Completer<nlohmann::json>> answer(
                static_cast<engine::Completer<nlohmann::json>*>(data));
            GError* error = nullptr;
            const bool launched = g_app_info_launch_default_for_uri_finish(result, &error);
            if (!launched) {
                // Not an error of the call: the desktop has no handler, which
                // the caller learns from the false answer.
                engine::debugPrint(std::string("Cannot open the address: ") +
                                   (error != nullptr ? error->message : "unknown reason"));
                if (error != nullptr) g_error_free(error);
            }
            answer->complete(launched);
        },
        completer);
    return future;
}

}  // namespace corvane::plugins
