#include "activation.h"

#include <string_view>

#include "module_globals.h"
#include "version_folder_markers.h"
#include "version_rules.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

void writeMarker(const py::object& folder, std::string_view marker, const char* text) {
    (folder / py::str(marker)).attr("write_text")(text, py::arg("encoding") = "utf-8");
}

void removeMarker(const py::object& folder, std::string_view marker) {
    (folder / py::str(marker)).attr("unlink")(py::arg("missing_ok") = true);
}

// A folder qualifies when it is newer than the shipped version and still
// proves to be a signed bundle; tested cheapest first.
bool qualifies(const py::object& self, const py::object& entry) {
    return py::bool_(entry.attr("is_dir")()) &&
           isNewer(entry.attr("name"), self.attr("bundled_version")) &&
           py::bool_(self.attr("_verified")(entry));
}

// Caches compiled from other files could shadow the verified sources, and
// verification does not look at them. A cache that cannot be listed or
// deleted is left behind rather than stopping the app's start.
void deleteInterpreterCaches(const py::object& folder) {
    try {
        py::object rmtree = moduleGlobal("shutil").attr("rmtree");
        py::list caches = py::module_::import("builtins")
                              .attr("sorted")(folder.attr("rglob")(py::str(kInterpreterCacheName)));
        for (py::handle cache : caches) rmtree(cache, py::arg("ignore_errors") = true);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError)) throw;
    }
}

}  // namespace

py::object activate(py::object self) {
    py::object updatesDir = self.attr("updates_dir");
    updatesDir.attr("mkdir")(py::arg("parents") = true, py::arg("exist_ok") = true);

    // The first of equal versions in directory order wins.
    py::object chosen = py::none();
    py::tuple chosenVersion;
    for (py::handle entryHandle : updatesDir.attr("iterdir")()) {
        py::object entry = py::reinterpret_borrow<py::object>(entryHandle);
        if (!qualifies(self, entry)) continue;
        if (holdsMarker(entry, kBootingMarker)) {
            // The last start of this version never confirmed: roll back.
            writeMarker(entry, kBadMarker, kBadMarkerText);
            removeMarker(entry, kBootingMarker);
            continue;
        }
        if (holdsMarker(entry, kBadMarker)) continue;
        py::tuple version = versionTuple(entry.attr("name"));
        // Plain tuple order, without padding: 1.3.0 ranks above 1.3.
        if (chosen.is_none() || version > chosenVersion) {
            chosen = entry;
            chosenVersion = version;
        }
    }

    if (chosen.is_none()) {
        py::object bundledVersion = self.attr("bundled_version");
        self.attr("active_version") = bundledVersion;
        return bundledVersion;
    }
    writeMarker(chosen, kBootingMarker, kBootingMarkerText);
    deleteInterpreterCaches(chosen);
    moduleGlobal("sys").attr("path").attr("insert")(0, py::str(chosen));
    py::object name = chosen.attr("name");
    self.attr("active_version") = name;
    return name;
}

void markHealthy(py::object self) {
    py::object updatesDir = self.attr("updates_dir");
    if (!py::bool_(updatesDir.attr("exists")())) return;
    for (py::handle entryHandle : updatesDir.attr("iterdir")()) {
        py::object entry = py::reinterpret_borrow<py::object>(entryHandle);
        if (py::bool_(entry.attr("is_dir")()) && holdsMarker(entry, kBootingMarker))
            removeMarker(entry, kBootingMarker);
    }
}

}  // namespace corvane::updater::bindings
