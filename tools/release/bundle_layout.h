// Names that the updater gives meaning to inside an installed version folder.
#pragma once

#include <array>
#include <string_view>

namespace corvane::release {

// The manifest at the top level of every bundle archive.
inline constexpr std::string_view kBundleManifestName = "bundle.json";

// Marker files the updater writes at the top level of a version folder; an
// archive member whose first path component is one of them is refused at
// install.
inline constexpr std::array<std::string_view, 4> kMarkerNames = {".verified", ".booting",
                                                                 ".bundle.zip", ".bad"};

// Interpreter caches, ignored when the updater compares a folder with its
// archive.
inline constexpr std::string_view kPycacheName = "__pycache__";

// The archive and its signed record inside a release folder.
inline constexpr std::string_view kArchiveFileName = "bundle.zip";
inline constexpr std::string_view kReleaseRecordFileName = "release.json";

}  // namespace corvane::release
