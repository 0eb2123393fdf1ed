/*
 * Tests for marker files through the path object's own `exists()`, looking for the bad marker only
 * when the booting one is absent.
 */
#include "version_folder_markers.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

bool holdsMarker(const py::object& folder, std::string_view marker) {
    return py::bool_((folder / py::str(marker)).attr("exists")());
}

bool holdsStartMarker(const py::object& folder) {
    return holdsMarker(folder, kBootingMarker) || holdsMarker(folder, kBadMarker);
}

}  // namespace corvane::updater::bindings
