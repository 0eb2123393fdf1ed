/*
 * Answers method calls on the page by handing them to plugins: "launch_url" is checked here and
 * goes to the URL launcher, while other names are offered to callService. Unknown names and bad
 * arguments come back as failed futures, not as exceptions.
 */
#include "page_methods.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>

#include "platform/plugins/channel_names.h"
#include "service_methods.h"

namespace corvane::client {

bool isLaunchableAddress(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    // Schemes ignore case, so "HTTPS" passes. std::tolower is undefined for most negative values,
    // hence the unsigned char.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char character) {
        return static_cast<char>(std::tolower(character));
    });
    // At least one character must follow the colon, so a bare "mailto:" is refused.
    if (scheme == "mailto") return colon + 1 < url.size();
    // A web address needs its "//" and a host after it.
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 &&
           url.size() > colon + 3;
}

ControlDescription::InvokeMethodListener pageMethods(engine::PluginMessenger& plugins) {
    // Holds the messenger by reference, so it must outlive the returned listener.
    return [&plugins](const std::string& method,
                      const nlohmann::json& arguments) -> engine::Future<nlohmann::json> {
        if (method != "launch_url") {
            if (auto answer = callService(plugins, method, arguments)) return std::move(*answer);
            return engine::failed(
                std::make_exception_ptr(std::runtime_error("Control 0 has no method " + method)));
        }
        auto url = arguments.find("url");
        if (url == arguments.end() || !url->is_string()) {
            return engine::failed(std::make_exception_ptr(
                std::invalid_argument("launch_url needs a text argument \"url\"")));
        }
        if (!isLaunchableAddress(url->get<std::string>())) return engine::answered(false);
        return plugins.invokeMethod(plugins::channels::kUrlLauncher, "launch", {{"url", *url}});
    };
}

}  // namespace corvane::client
