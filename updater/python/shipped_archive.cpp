#include "shipped_archive.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

constexpr const char* kShippedArchiveName = ".shipped-bundle.zip";

}  // namespace

py::object shippedArchivePath() {
    py::object main = py::module_::import("sys").attr("modules").attr("get")("__main__");
    py::object file = py::getattr(main, "__file__", py::none());
    if (!py::isinstance<py::str>(file)) return py::none();
    py::object path =
        py::module_::import("pathlib").attr("Path")(file).attr("with_name")(kShippedArchiveName);
    try {
        if (!py::bool_(path.attr("is_file")())) return py::none();
    } catch (py::error_already_set& error) {
        // A main module whose folder cannot be looked at has no archive to offer.
        if (!error.matches(PyExc_OSError)) throw;
        return py::none();
    }
    return path;
}

}  // namespace corvane::updater::bindings
