// Call-time access to the names the module binds when it is imported.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// The import name of the extension module.
inline constexpr const char* kModuleName = "tavo_updater";

// A name of the module's namespace, looked up at call time the way Python code
// reads its globals, so that a name rebound by the app or a test (for example
// `tavo_updater.certifi = None`) is honoured by every later call.
pybind11::object moduleGlobal(const char* name);

}  // namespace corvane::updater::bindings
