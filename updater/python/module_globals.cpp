/*
 * Importing a loaded module again returns its entry in sys.modules, current attributes included.
 */
#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

py::object moduleGlobal(const char* name) { return py::module_::import(kModuleName).attr(name); }

}  // namespace corvane::updater::bindings
