// Which text may name a version folder. The updater installs a release into
// updates_dir joined with the offered version text, and the release tool
// refuses to pack a version that could not be installed that way: one rule
// for both.
#pragma once

#include <string_view>

namespace corvane::updater {

// True when `version` names exactly one folder directly below updates_dir:
// not empty, not "." or "..", and free of "/", of "\" (a separator where
// the bundle may also be unpacked) and of NUL.
constexpr bool isVersionFolderName(std::string_view version) {
    return !version.empty() && version != "." && version != ".." &&
           version.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace corvane::updater
