// `Updater._trim_versions`: keeping only the two newest version folders.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Deletes every version folder but the two with the greatest version tuples.
// Entries whose names are no version are never touched; health plays no part.
void trimVersions(pybind11::object self);

}  // namespace corvane::updater::bindings
