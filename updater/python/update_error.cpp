/*
 * Creates the error type and raises it from C++, alone or chained to an earlier Python error.
 */
#include "update_error.h"

#include <Python.h>

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

void bindUpdateError(py::module_& module) {
    PyObject* type = PyErr_NewException("tavo_updater.UpdateError", PyExc_RuntimeError, nullptr);
    if (type == nullptr) throw py::error_already_set();
    // PyErr_NewException returns a new reference; stealing it avoids a leak.
    module.attr("UpdateError") = py::reinterpret_steal<py::object>(type);
}

void throwUpdateError(const char* message) {
    py::object updateError = moduleGlobal("UpdateError");
    PyErr_SetObject(updateError.ptr(), py::str(message).ptr());
    throw py::error_already_set();
}

void throwUpdateErrorFrom(py::error_already_set& cause, const char* message) {
    py::object updateError = moduleGlobal("UpdateError");
    // Sets the new error with `cause` as its `__cause__`; the throw below then picks it up from
    // the interpreter.
    py::raise_from(cause, updateError.ptr(), message);
    throw py::error_already_set();
}

}  // namespace corvane::updater::bindings
