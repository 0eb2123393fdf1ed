// The names that give an installed version folder its meaning: defined once
// here for the updater, which installs and verifies such folders, and for
// the release tool, which makes the bundles installed into them.
#pragma once

#include <array>
#include <string_view>

namespace corvane::updater {

// The manifest at the top level of every bundle, naming what the bundle is
// for: {"app": ..., "runtime": ..., "version": ...}.
inline constexpr std::string_view kManifestName = "bundle.json";
inline constexpr std::string_view kManifestAppMember = "app";
inline constexpr std::string_view kManifestRuntimeMember = "runtime";
inline constexpr std::string_view kManifestVersionMember = "version";

// The marker files the updater keeps at the top level of a version folder.
// No bundle member may start with one of these names.
//
// The digest and signature of the folder's archive.
inline constexpr std::string_view kVerifiedMarker = ".verified";
// A start of this version is in progress (or never finished).
inline constexpr std::string_view kBootingMarker = ".booting";
// The copy of the signed archive the folder is compared with at every start.
inline constexpr std::string_view kBundleCopyMarker = ".bundle.zip";
// A start of this version failed; the folder is never chosen again.
inline constexpr std::string_view kBadMarker = ".bad";
inline constexpr std::array kMarkerNames{kVerifiedMarker, kBootingMarker, kBundleCopyMarker,
                                         kBadMarker};

// Interpreter caches: compiled from the sources, never part of a bundle,
// ignored when a folder is compared with its archive.
inline constexpr std::string_view kInterpreterCacheName = "__pycache__";

}  // namespace corvane::updater
