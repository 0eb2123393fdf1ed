// JSON text in the form the updater and its update service write and read:
// ", " between members, ": " after keys, non-ASCII characters escaped,
// members in insertion order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace corvane::release {

// Throws ReleaseError when a text in `value` is not UTF-8.
std::string jsonText(const nlohmann::ordered_json& value);

}  // namespace corvane::release
