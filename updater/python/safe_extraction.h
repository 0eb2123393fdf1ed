// `Updater._safe_extract`: unpacking a bundle archive member by member,
// refusing any member that could write outside the target folder, pose as a
// marker file or become a symbolic link.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Extracts every member of the open zipfile.ZipFile `archive` below the
// existing directory `target`, in directory order. Raises UpdateError
// "Berkas pembaruan tidak aman." at the first unsafe member; members
// extracted before it stay (the caller removes the whole work area).
void safeExtract(pybind11::object self, pybind11::object archive, pybind11::object target);

}  // namespace corvane::updater::bindings
