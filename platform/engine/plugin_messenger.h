#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "future.h"
#include "stream.h"

namespace corvane::engine {

// The answer a plugin gives: a JSON value when the future completes, the
// error's text when it fails.
using MethodCallHandler = std::function<Future<nlohmann::json>(const std::string& method,
                                                               const nlohmann::json& arguments)>;

// No plugin answers on the channel, or the plugin does not know the method.
class MethodNotImplemented : public std::runtime_error {
  public:
    MethodNotImplemented(const std::string& channel, const std::string& method);
};

// Method channels between the UI side and the platform plugins: a plugin
// answers calls on its channel name, the UI side calls by that name. UI
// thread only; every answer arrives through a future.
class PluginMessenger {
  public:
    // Replaces the channel's handler; an empty handler removes it.
    void setMethodCallHandler(const std::string& channel, MethodCallHandler handler);

    // Fails with MethodNotImplemented when nobody answers on `channel`; a
    // handler that throws fails the future with that error.
    Future<nlohmann::json> invokeMethod(
        const std::string& channel, const std::string& method,
        const nlohmann::json& arguments = nlohmann::json::object()) const;

    // The events a plugin sends on `channel` (its event channel, beside
    // its method channel): each listener gets every event sent after it
    // started listening. The stream exists from the first use by either
    // side.
    Stream<nlohmann::json> events(const std::string& channel);
    void sendEvent(const std::string& channel, const nlohmann::json& event);

  private:
    // Handlers by channel name.
    std::unordered_map<std::string, MethodCallHandler> handlers_;
    // Event streams by channel name.
    std::unordered_map<std::string, StreamController<nlohmann::json>> eventChannels_;
};

// A future that has completed with `value`.
Future<nlohmann::json> answered(nlohmann::json value = nullptr);
// A future that has failed with `error`.
Future<nlohmann::json> failed(std::exception_ptr error);

}  // namespace corvane::engine
