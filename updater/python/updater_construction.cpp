/*
 * Fills a new `Updater` instance from the constructor's arguments. The order of the steps matters:
 * `_platform()` and `_default_data_dir()` run on an instance that is only partly set up, and
 * `updates_dir` is derived from `data_dir`. An error in any step leaves the later attributes
 * unset.
 */
#include "updater_construction.h"

#include "https_address.h"
#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

py::object ed25519PublicKey(const py::object& publicKeyBase64) {
    try {
        // Strict base64: a stray character or wrong padding is an error, not
        // skipped; the key type accepts exactly 32 bytes.
        py::object raw =
            moduleGlobal("base64").attr("b64decode")(publicKeyBase64, py::arg("validate") = true);
        return moduleGlobal("Ed25519PublicKey").attr("from_public_bytes")(raw);
    } catch (py::error_already_set& error) {
        // Malformed base64 raises binascii.Error, a subclass of ValueError, and a key of an
        // unsuitable type raises TypeError. Both become one ValueError with the original as its
        // cause; other errors pass unchanged.
        if (!error.matches(PyExc_ValueError) && !error.matches(PyExc_TypeError)) throw;
        py::raise_from(error, PyExc_ValueError, "Kunci publik pembaruan tidak valid.");
        // raise_from only sets Python's error indicator; this throw carries it through the C++
        // frames.
        throw py::error_already_set();
    }
}

// Trusts only certifi's roots when certifi is present, the system store otherwise.
py::object tlsClientContext() {
    py::object certifi = moduleGlobal("certifi");
    py::object createDefaultContext = moduleGlobal("ssl").attr("create_default_context");
    if (certifi.is_none()) return createDefaultContext();
    return createDefaultContext(py::arg("cafile") = certifi.attr("where")());
}

}  // namespace

void initialiseUpdater(py::object self, py::object appSlug, py::object bundledVersion,
                       py::object runtime, py::object publicKeyBase64, py::object platform,
                       py::object apiBase, py::object dataDir) {
    self.attr("app_slug") = appSlug;
    self.attr("bundled_version") = bundledVersion;
    self.attr("runtime") = py::module_::import("builtins").attr("int")(runtime);
    // Tests truth, not None, so an empty text also leads to detection.
    self.attr("platform") = py::bool_(platform) ? platform : self.attr("_platform")();

    // Strips all trailing slashes, so a base ending in "/v1//" is stored ending in "/v1".
    py::object base = apiBase.attr("rstrip")("/");
    self.attr("api_base") = base;
    if (!isHttpsAddress(base)) throw py::value_error("api_base harus memakai HTTPS.");

    self.attr("_key") = ed25519PublicKey(publicKeyBase64);
    // Needs `app_slug` and `platform` in place, since the default directory depends on both.
    self.attr("data_dir") =
        py::bool_(dataDir) ? moduleGlobal("Path")(dataDir) : self.attr("_default_data_dir")();
    self.attr("updates_dir") = py::object(self.attr("data_dir")) / py::str("updates");
    self.attr("active_version") = bundledVersion;
    // An all-default record, so `update_available` reads False before the first check.
    self.attr("_last_info") = moduleGlobal("UpdateInfo")();
    self.attr("last_error") = py::none();
    self.attr("_ssl_context") = tlsClientContext();
}

}  // namespace corvane::updater::bindings
