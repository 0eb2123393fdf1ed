#include "update_flow.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

void bindUpdateFlow(py::module_& module) {
    const std::string_view source = updateFlowSource();
    py::object builtins = py::module_::import("builtins");
    // Postponed evaluation, as `from __future__ import annotations` would
    // ask, without binding the name `annotations` in the module.
    py::object postponedAnnotations =
        py::module_::import("__future__").attr("annotations").attr("compiler_flag");
    py::object code = builtins.attr("compile")(py::str(source.data(), source.size()),
                                               "tavo_updater/update_flow.py", "exec",
                                               postponedAnnotations, /*dont_inherit=*/true);
    builtins.attr("exec")(code, module.attr("__dict__"));
}

}  // namespace corvane::updater::bindings
