/*
 * Refuses a navigation by comparing the start of its address with the texts of a list, stopping at
 * the first match.
 */
#include "navigation_prevention.h"

namespace corvane::extensions::webview {

bool shouldPreventNavigation(const nlohmann::json* preventLinks, const std::string& address) {
    if (preventLinks == nullptr || !preventLinks->is_array()) return false;
    for (const auto& item : *preventLinks) {
        // get_ref throws for an item of another type, so this check must come first.
        if (!item.is_string()) continue;
        if (address.starts_with(item.get_ref<const std::string&>())) return true;
    }
    return false;
}

}  // namespace corvane::extensions::webview
