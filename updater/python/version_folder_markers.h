// The contents of the marker files that activation writes; their names are
// those of the version folder layout.
#pragma once

#include "core/version_folder_layout.h"

namespace corvane::updater::bindings {

inline constexpr const char* kBootingMarkerText = "booting\n";
inline constexpr const char* kBadMarkerText = "startup failed\n";

}  // namespace corvane::updater::bindings
