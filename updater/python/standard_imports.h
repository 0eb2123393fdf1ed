// The standard-library and third-party names the module binds before its own.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Binds every imported name in the order the module documents. A missing
// `cryptography` makes this throw (the module cannot verify anything without
// it); a missing `certifi` binds `certifi` to None.
void bindStandardImports(pybind11::module_& module);

}  // namespace corvane::updater::bindings
