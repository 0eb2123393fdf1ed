// `UpdateInfo`: the immutable record of the last update offer.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Binds `UpdateInfo`, a frozen dataclass made by Python's own dataclass
// machinery, so equality, hashing, repr, immutability and introspection are
// exactly those of a dataclass written in Python.
void bindUpdateInfo(pybind11::module_& module);

}  // namespace corvane::updater::bindings
