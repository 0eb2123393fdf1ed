// `UpdateError`: the updater's user-facing error.
#pragma once

#include <pybind11/pybind11.h>

namespace tavo::updater::bindings {

// Binds `UpdateError`, a RuntimeError subclass with no members of its own,
// raised with one Indonesian sentence meant for the user.
void bindUpdateError(pybind11::module_& module);

}  // namespace tavo::updater::bindings
