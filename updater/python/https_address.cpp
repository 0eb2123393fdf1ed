/*
 * Decides by the scheme alone, as urlparse reports it.
 */
#include "https_address.h"

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

bool isHttpsAddress(const py::object& address) {
    // urlparse takes bytes too, so the type is checked first.
    if (!py::isinstance<py::str>(address)) return false;
    const py::object scheme = moduleGlobal("urlparse")(address).attr("scheme");
    return scheme.equal(py::str("https"));
}

}  // namespace corvane::updater::bindings
