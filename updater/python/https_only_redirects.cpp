#include "https_only_redirects.h"

#include "https_address.h"
#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// urllib's redirect handler records every address of a redirect chain in
// the first request's `redirect_dict` (a plain dict it creates unless the
// request has one) right before it opens that address. A dict that refuses
// addresses other than HTTPS stops the chain there.
constexpr const char* kVisitedAddressesAttribute = "redirect_dict";

void recordVisit(py::object self, py::object address, py::object count) {
    if (!isHttpsAddress(address)) {
        py::object refusal = moduleGlobal("URLError")(
            py::str("redirect to an address that is not HTTPS refused: {}").format(address));
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(refusal.ptr())), refusal.ptr());
        throw py::error_already_set();
    }
    if (PyDict_SetItem(self.ptr(), address.ptr(), count.ptr()) != 0) throw py::error_already_set();
}

py::object createVisitedAddressesClass() {
    py::dict body;
    body["__module__"] = kModuleName;
    body["__qualname__"] = "_HttpsOnlyRedirects";
    body["__doc__"] = "The addresses of a redirect chain, all of them HTTPS.";
    py::object builtins = py::module_::import("builtins");
    py::object visitedClass =
        builtins.attr("type")("_HttpsOnlyRedirects", py::make_tuple(builtins.attr("dict")), body);
    visitedClass.attr("__setitem__") =
        py::cpp_function(&recordVisit, py::name("__setitem__"), py::is_method(visitedClass));
    return visitedClass;
}

// One class for the process. Deliberately never freed: it may be needed
// until the interpreter itself ends.
const py::object& visitedAddressesClass() {
    static const auto* visitedClass = new py::object(createVisitedAddressesClass());
    return *visitedClass;
}

}  // namespace

void refuseRedirectsAwayFromHttps(const py::object& request) {
    request.attr(kVisitedAddressesAttribute) = visitedAddressesClass()();
}

}  // namespace corvane::updater::bindings
