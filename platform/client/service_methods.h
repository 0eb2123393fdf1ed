#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/engine/plugin_messenger.h"

namespace corvane::client {

// The page's methods that reach a desktop service: each names one method of
// one platform plugin and hands its arguments and answer through unchanged
// (docs/protocol.md lists them). Empty when `method` is none of them.
std::optional<engine::Future<nlohmann::json>> callService(engine::PluginMessenger& plugins,
                                                          const std::string& method,
                                                          const nlohmann::json& arguments);

}  // namespace corvane::client
