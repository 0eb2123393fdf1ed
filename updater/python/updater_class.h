// The `Updater` class.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Binds `Updater`: a plain Python class (instances keep their attributes in
// their __dict__, so the app and tests may replace any of them, and methods
// read them back through the instance) whose methods are native.
void bindUpdaterClass(pybind11::module_& module);

}  // namespace corvane::updater::bindings
