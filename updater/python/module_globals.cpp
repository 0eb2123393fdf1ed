#include "module_globals.h"

namespace py = pybind11;

namespace tavo::updater::bindings {

py::object moduleGlobal(const char* name) {
    return py::module_::import(moduleName).attr(name);
}

}  // namespace tavo::updater::bindings
