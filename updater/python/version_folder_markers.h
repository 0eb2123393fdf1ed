// Names and contents of the marker files of a version folder.
#pragma once

namespace corvane::updater::bindings {

// Copy of the signed archive, and its digest and signature.
inline constexpr const char* verifiedMarker = ".verified";
inline constexpr const char* bundleCopyMarker = ".bundle.zip";
// A start of this version is in progress (or never finished).
inline constexpr const char* bootingMarker = ".booting";
inline constexpr const char* bootingMarkerText = "booting\n";
// A start of this version failed; the folder is never chosen again.
inline constexpr const char* badMarker = ".bad";
inline constexpr const char* badMarkerText = "startup failed\n";

}  // namespace corvane::updater::bindings
