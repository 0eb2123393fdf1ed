/*
 * Reads the cached service answer and returns its index address only if the cached offer has the
 * digest and bundle address of the given record. A mismatch or a member of the wrong type gives
 * None.
 */
#include "offered_index.h"

#include "https_address.h"
#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

py::object offeredIndexUrl(const py::object& self, const py::object& info) {
    try {
        py::object text =
            self.attr("_cache_path")().attr("read_text")(py::arg("encoding") = "utf-8");
        py::object answer = moduleGlobal("json").attr("loads")(text);
        if (!py::isinstance<py::dict>(answer)) return py::none();
        // A missing member comes back as None and fails the type check that follows.
        py::object latest = answer.attr("get")("latest");
        if (!py::isinstance<py::dict>(latest)) return py::none();
        py::object sha256 = latest.attr("get")("sha256");
        py::object offered = info.attr("sha256");
        // Hex digests may differ in case, so both are lower-cased, once both are known to be text.
        if (!py::isinstance<py::str>(sha256) || !py::isinstance<py::str>(offered) ||
            !sha256.attr("lower")().equal(offered.attr("lower")()) ||
            !latest.attr("get")("bundle_url").equal(info.attr("bundle_url")))
            return py::none();
        py::object indexUrl = latest.attr("get")("index_url");
        if (!py::isinstance<py::str>(indexUrl) || !isHttpsAddress(indexUrl)) return py::none();
        return indexUrl;
    } catch (py::error_already_set& error) {
        // No cache, an unreadable one, or an address that does not parse:
        // no index, and the full download goes on as it always did.
        if (!error.matches(PyExc_OSError) && !error.matches(PyExc_ValueError)) throw;
        // JSON and UTF-8 decoding errors are ValueErrors, so a damaged cache ends here too.
        return py::none();
    }
}

}  // namespace corvane::updater::bindings
