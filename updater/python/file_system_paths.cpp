/*
 * Converts paths through Python's own os.fsencode and os.fsdecode, so native names hold the same
 * bytes that Python passes to the file system.
 */
#include "file_system_paths.h"

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

std::filesystem::path nativePath(py::handle path) {
    py::bytes encoded = py::module_::import("os").attr("fsencode")(path);
    return std::filesystem::path(static_cast<std::string>(encoded));
}

py::object pythonPathText(const std::filesystem::path& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path.native()));
}

std::set<std::string> currentMarkerNames() {
    std::set<std::string> names;
    // The set is read afresh here, so a change to it counts from the next call on.
    for (py::handle marker : moduleGlobal("_MARKERS")) {
        names.insert(static_cast<std::string>(
            py::bytes(py::module_::import("os").attr("fsencode")(marker))));
    }
    return names;
}

}  // namespace corvane::updater::bindings
