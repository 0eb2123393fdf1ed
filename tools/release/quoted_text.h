// User-supplied text (file names, option values) shown inside an error line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::release {

// `text` between single quotes, with control characters and bytes that are
// not UTF-8 written as escapes, so a hostile file name cannot break the
// one-line error format.
std::string inQuotes(std::string_view text);
std::string inQuotes(const std::filesystem::path& path);
// Exact matches, so neither of the above is ambiguous for these.
inline std::string inQuotes(const std::string& text) { return inQuotes(std::string_view(text)); }
inline std::string inQuotes(const char* text) { return inQuotes(std::string_view(text)); }

}  // namespace corvane::release
