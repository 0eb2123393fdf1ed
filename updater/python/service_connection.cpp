/*
 * Builds the service's requests, opens them and turns a failed exchange into text. The update
 * check gets its request through `_request` and opens it here; on an error it asks
 * isExchangeFailure first, then lets releaseFailedAnswer close the answer before it stores the
 * text in `last_error`.
 */
#include "service_connection.h"

#include "deadline_tls_socket.h"
#include "https_only_redirects.h"
#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {

py::object buildServiceRequest(py::object self, py::object url, py::object accept) {
    // notes/1.4.0 tavo_updater/1.2.0 (macos)
    py::object userAgent = py::str("{}/{} tavo_updater/{} ({})")
                               .format(self.attr("app_slug"), self.attr("active_version"),
                                       moduleGlobal("__version__"), self.attr("platform"));
    py::dict headers;
    headers["User-Agent"] = userAgent;
    py::object request = moduleGlobal("Request")(url, py::arg("headers") = headers);
    if (py::bool_(accept)) request.attr("add_header")("Accept", accept);
    return request;
}

py::str exchangeFailureText(py::object exc) {
    // An HTTP status failure is also a URL failure, so it is tested first.
    if (py::isinstance(exc, moduleGlobal("HTTPError")))
        return py::str("HTTP {}").format(exc.attr("code"));
    // The reason is often itself an exception, so a refused connection can read "URLError: [Errno
    // 111] Connection refused".
    if (py::isinstance(exc, moduleGlobal("URLError")))
        return py::str("URLError: {}").format(exc.attr("reason"));
    return py::str("{}: {}").format(py::type::handle_of(exc).attr("__name__"), exc);
}

py::object openServiceRequest(const py::object& self, const py::object& request) {
    // Both preparations come before `urlopen`, which connects and follows redirects within that
    // one call.
    refuseRedirectsAwayFromHttps(request);
    py::object context = self.attr("_ssl_context");
    useDeadlineSockets(context);
    return moduleGlobal("urlopen")(request, py::arg("timeout") = kNetworkTimeoutSeconds,
                                   py::arg("context") = context);
}

// HTTPError and URLError derive from OSError, so the first test covers them and `http.client` is
// imported only when it fails.
bool isExchangeFailure(py::error_already_set& error) {
    return error.matches(PyExc_OSError) ||
           error.matches(py::module_::import("http.client").attr("HTTPException"));
}

void releaseFailedAnswer(py::error_already_set& error) {
    py::object failure = error.value();
    // Failures without an HTTP status are left untouched.
    if (!py::isinstance(failure, moduleGlobal("HTTPError"))) return;
    try {
        failure.attr("close")();
    } catch (py::error_already_set&) {
        // The answer of a failed request is abandoned either way; the
        // failure worth reporting is the status itself.
    }
}

}  // namespace corvane::updater::bindings
