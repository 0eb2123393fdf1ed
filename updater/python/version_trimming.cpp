#include "version_trimming.h"

#include <cstddef>

#include "module_globals.h"
#include "version_rules.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// How many version folders survive a trim: the new one and one to fall back to.
constexpr std::size_t kKeptVersionFolders = 2;

}  // namespace

void trimVersions(py::object self) {
    // Trimming only saves disk space after an install that already
    // succeeded; a folder that cannot be listed or deleted simply stays.
    try {
        py::list versionFolders;
        for (py::handle entryHandle : self.attr("updates_dir").attr("iterdir")()) {
            py::object entry = py::reinterpret_borrow<py::object>(entryHandle);
            if (!py::bool_(entry.attr("is_dir")())) continue;
            py::tuple version = versionTuple(entry.attr("name"));
            if (!version.empty()) versionFolders.append(py::make_tuple(version, entry));
        }
        // Greatest first; Python's sort keeps equal versions in directory order.
        versionFolders.attr("sort")(
            py::arg("key") = py::module_::import("operator").attr("itemgetter")(0),
            py::arg("reverse") = true);
        py::object rmtree = moduleGlobal("shutil").attr("rmtree");
        for (std::size_t index = kKeptVersionFolders; index < versionFolders.size(); ++index) {
            rmtree(versionFolders[index].cast<py::tuple>()[1], py::arg("ignore_errors") = true);
        }
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
    }
}

}  // namespace corvane::updater::bindings
