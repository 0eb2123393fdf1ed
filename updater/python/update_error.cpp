#include "update_error.h"

#include <Python.h>

namespace py = pybind11;

namespace tavo::updater::bindings {

void bindUpdateError(py::module_& module) {
    PyObject* type = PyErr_NewException("tavo_updater.UpdateError", PyExc_RuntimeError, nullptr);
    if (type == nullptr) throw py::error_already_set();
    module.attr("UpdateError") = py::reinterpret_steal<py::object>(type);
}

}  // namespace tavo::updater::bindings
