// Which members of a bundle archive may be unpacked: the rules of
// `_safe_extract`, on a member's name as zipfile gives it (up to its first
// NUL, as UTF-8) and the Unix file type stored with it. The binding applies
// them to zipfile's members, the fuzz target to the native reader's.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::updater {

// A member's external attributes hold a Unix mode in their upper 16 bits;
// these bits of the mode are its file type.
inline constexpr int kUnixModeShift = 16;
inline constexpr std::uint32_t kUnixFileTypeMask = 0170000;

constexpr std::uint32_t unixFileTypeOf(std::uint32_t externalAttributes) {
    return (externalAttributes >> kUnixModeShift) & kUnixFileTypeMask;
}

// Where a member goes below the extraction folder: the components of its
// name read as a POSIX path, empty and "." components dropped. Nothing when
// the member is unsafe: an absolute name, a ".." component, a backslash, an
// empty name, a directory entry for the folder itself, a first component in
// `markerNames`, or a stored file type of symbolic link.
std::optional<std::vector<std::string>> safeMemberComponents(
    std::string_view name, std::uint32_t unixFileType, const std::set<std::string>& markerNames);

}  // namespace corvane::updater
