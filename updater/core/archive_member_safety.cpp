#include "archive_member_safety.h"

namespace corvane::updater {
namespace {

constexpr std::uint32_t kUnixSymbolicLinkType = 0120000;

// A relative POSIX path's components as Python's PurePosixPath gives them.
std::vector<std::string> relativeComponents(std::string_view name) {
    std::vector<std::string> components;
    while (!name.empty()) {
        const std::size_t slash = name.find('/');
        const std::string_view component = name.substr(0, slash);
        if (!component.empty() && component != ".") components.emplace_back(component);
        if (slash == std::string_view::npos) break;
        name.remove_prefix(slash + 1);
    }
    return components;
}

}  // namespace

std::optional<std::vector<std::string>> safeMemberComponents(
    std::string_view name, std::uint32_t unixFileType, const std::set<std::string>& markerNames) {
    // Tested in this order; every rule gives the same refusal.
    if (name.starts_with('/')) return std::nullopt;
    std::vector<std::string> components = relativeComponents(name);
    for (const std::string& component : components) {
        if (component == "..") return std::nullopt;
    }
    if (name.find('\\') != std::string_view::npos) return std::nullopt;
    if (name.empty()) return std::nullopt;
    // A directory entry without components ("./") stands for the folder itself.
    if (name.ends_with('/') && components.empty()) return std::nullopt;
    if (!components.empty() && markerNames.contains(components.front())) return std::nullopt;
    if (unixFileType == kUnixSymbolicLinkType) return std::nullopt;
    return components;
}

}  // namespace corvane::updater
