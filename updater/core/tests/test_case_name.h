// Test names for table-driven cases, made from their labels.
#pragma once

#include <cctype>
#include <string>

namespace corvane::updater::testing {

inline std::string testNameOf(const std::string& label) {
    std::string name;
    for (const char character : label)
        name += std::isalnum(static_cast<unsigned char>(character)) ? character : '_';
    return name;
}

}  // namespace corvane::updater::testing
