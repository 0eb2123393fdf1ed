#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/webview/javascript_mode.h"
#include "platform/webview/load_request.h"

namespace corvane::extensions::webview {

// "get" or "post" in any case; anything else, or nothing, is "get".
corvane::webview::LoadRequestMethod parseLoadRequestMethod(const std::optional<std::string>& text);

// "disabled" or "unrestricted" in any case; none for anything else.
std::optional<corvane::webview::JavaScriptMode> parseJavaScriptMode(
    const std::optional<std::string>& text);

// The argument `name` of a method call when it is a text; none otherwise.
std::optional<std::string> textArgument(const nlohmann::json& arguments, std::string_view name);

// The argument `name` as a text; throws std::invalid_argument naming the
// method and argument when it is absent or not a text.
std::string requiredTextArgument(std::string_view method, const nlohmann::json& arguments,
                                 std::string_view name);

// The argument `name` as a whole number: an integer unchanged, a real
// number truncated toward zero, a text parsed as a decimal integer; none for
// anything else (and for what does not fit).
std::optional<long long> wholeNumberArgument(const nlohmann::json& arguments,
                                             std::string_view name);

}  // namespace corvane::extensions::webview
