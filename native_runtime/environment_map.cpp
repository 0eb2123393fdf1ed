/*
 * Keeps the pairs in a vector for their order and a hash index from key to position for lookup.
 * Entries are only ever appended, so a stored position stays right.
 */
#include "environment_map.h"

#include <unistd.h>

#include <string_view>

namespace corvane::native_runtime {

EnvironmentMap EnvironmentMap::fromProcessEnvironment() {
    EnvironmentMap map;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        // The first '=' splits the entry: `A=b=c` gives key `A` and value `b=c`. Text without one
        // is skipped, and a repeated name keeps its first value.
        const std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key(text.substr(0, equals));
        map.putIfAbsent(key, [&] { return std::string(text.substr(equals + 1)); });
    }
    return map;
}

void EnvironmentMap::putIfAbsent(const std::string& key,
                                 const std::function<std::string()>& computeValue) {
    if (index_.contains(key)) return;
    index_.emplace(key, entries_.size());
    entries_.emplace_back(key, computeValue());
}

std::optional<std::string> EnvironmentMap::find(const std::string& key) const {
    auto found = index_.find(key);
    if (found == index_.end()) return std::nullopt;
    return entries_[found->second].second;
}

}  // namespace corvane::native_runtime
