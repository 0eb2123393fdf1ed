// The marker files that activation writes into a version folder: their
// contents, and how their presence is read. Their names are those of the
// version folder layout.
#pragma once

#include <pybind11/pybind11.h>

#include <string_view>

#include "core/version_folder_layout.h"

namespace corvane::updater::bindings {

inline constexpr const char* kBootingMarkerText = "booting\n";
inline constexpr const char* kBadMarkerText = "startup failed\n";

// Whether `folder` (a path object) holds `marker`. Only the presence of a
// marker counts; its content is never read.
bool holdsMarker(const pybind11::object& folder, std::string_view marker);

// Whether a start of the version in `folder` failed (".bad") or never
// confirmed (".booting"). Activation does not choose such a folder: the
// next start turns a pending mark into a failed one.
bool holdsStartMarker(const pybind11::object& folder);

}  // namespace corvane::updater::bindings
