// How the updater talks to its update service over HTTPS: the request it
// sends, how it opens it, and the short text a failed exchange leaves in
// `last_error`. Shared by the update check and the bundle download.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Seconds allowed for connecting and for each blocking read. The update
// check also ends its whole exchange within this time; a download may take
// longer, as long as data keeps arriving.
inline constexpr int kNetworkTimeoutSeconds = 10;

// `Updater._request`: a GET request for `url` carrying the updater's
// User-Agent and, when `accept` is a true value, that Accept header.
pybind11::object buildServiceRequest(pybind11::object self, pybind11::object url,
                                     pybind11::object accept);

// `Updater._error_text`: "HTTP <status>" for an HTTP status failure,
// "URLError: <reason>" for any other URL failure, "<class>: <text>" else.
pybind11::str exchangeFailureText(pybind11::object exc);

// Opens `request` through the module's `urlopen` with the network time-out
// and the updater's current `_ssl_context`, whose TLS sockets then honour an
// ExchangeTimeLimit of the calling thread. A redirect to an address that is
// not HTTPS is refused as a URLError. The answer must be closed.
pybind11::object openServiceRequest(const pybind11::object& self, const pybind11::object& request);

// Whether `error` is a failed exchange with a server or the disk: any
// OSError (refused connection, TLS, HTTP status, time-out, a file that
// cannot be written), or an http.client protocol failure (an answer cut
// short or malformed), which Python does not count as an OSError.
bool isExchangeFailure(pybind11::error_already_set& error);

// An HTTP status failure keeps the server's answer open; this closes it.
void releaseFailedAnswer(pybind11::error_already_set& error);

}  // namespace corvane::updater::bindings
