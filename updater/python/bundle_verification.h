// `Updater._verified` and `Updater._intact`: the proof that an installed
// version folder is exactly the archive the maker signed.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Whether `folder` holds a bundle signed with `self._key` whose archive copy,
// files and manifest all agree with this app. Absorbs every failure of a
// damaged, foreign or unsigned folder into False; only reads.
bool verifyVersionFolder(pybind11::object self, pybind11::object folder);

// Whether the files below `folder` are, byte for byte, the members of the
// bytes-like `archive`. Raises what Python's zipfile or open() would raise.
bool folderIsIntact(pybind11::object folder, pybind11::object archive);

}  // namespace corvane::updater::bindings
