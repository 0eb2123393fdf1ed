// Names of a release folder. The names inside a bundle (its manifest, the
// markers it must not hold, interpreter caches) are the updater's own, from
// core/version_folder_layout.h.
#pragma once

#include <string_view>

#include "core/version_folder_layout.h"

namespace corvane::release {

// The archive and its signed record inside a release folder.
inline constexpr std::string_view kArchiveFileName = "bundle.zip";
inline constexpr std::string_view kReleaseRecordFileName = "release.json";
// The index of the archive's pieces, for updates that download only what
// changed (updater/core/chunk_index.h).
inline constexpr std::string_view kIndexFileName = "bundle.index";

}  // namespace corvane::release
