#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace corvane::extensions::webview {

// Whether a navigation to `address` is refused by the control's
// "prevent_links" (null when absent): exactly when one of its items is a
// text that `address` begins with (case-sensitive). Items that are not
// texts, and a value that is not a list, refuse nothing.
bool shouldPreventNavigation(const nlohmann::json* preventLinks, const std::string& address);

}  // namespace corvane::extensions::webview
