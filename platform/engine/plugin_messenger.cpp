/*
 * Routes method calls and events between the UI side and the plugins by channel name. A call looks
 * up the channel's handler and returns its future; a missing handler becomes a failed future, so
 * callers meet errors in one place. Listeners and senders of events meet at one stream controller
 * per channel.
 */
#include "plugin_messenger.h"

#include <utility>

namespace corvane::engine {

MethodNotImplemented::MethodNotImplemented(const std::string& channel, const std::string& method)
    : std::runtime_error("No plugin implements " + method + " on channel " + channel) {}

void PluginMessenger::setMethodCallHandler(const std::string& channel, MethodCallHandler handler) {
    if (handler) {
        handlers_[channel] = std::move(handler);
    } else {
        // Erasing, rather than storing the empty function, lets invokeMethod find nothing and
        // answer with MethodNotImplemented.
        handlers_.erase(channel);
    }
}

Future<nlohmann::json> PluginMessenger::invokeMethod(const std::string& channel,
                                                     const std::string& method,
                                                     const nlohmann::json& arguments) const {
    auto found = handlers_.find(channel);
    if (found == handlers_.end())
        return failed(std::make_exception_ptr(MethodNotImplemented(channel, method)));
    // Copied: the handler may replace itself while it runs.
    auto handler = found->second;
    // Catches only what the handler throws before returning; a future that fails later passes
    // through unchanged.
    try {
        return handler(method, arguments);
    } catch (...) {
        return failed(std::current_exception());
    }
}

Stream<nlohmann::json> PluginMessenger::events(const std::string& channel) {
    return eventChannels_[channel].stream();
}

void PluginMessenger::sendEvent(const std::string& channel, const nlohmann::json& event) {
    eventChannels_[channel].add(event);
}

Future<nlohmann::json> answered(nlohmann::json value) {
    Completer<nlohmann::json> completer;
    completer.complete(std::move(value));
    return completer.future();
}

Future<nlohmann::json> failed(std::exception_ptr error) {
    Completer<nlohmann::json> completer;
    // The shared state keeps the error until a listener is added, which then gets it at once.
    completer.completeError(std::move(error));
    return completer.future();
}

}  // namespace corvane::engine
