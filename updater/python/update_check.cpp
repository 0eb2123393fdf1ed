#include "update_check.h"

#include <cstdint>

#include "closing_scope.h"
#include "deadline_tls_socket.h"
#include "module_globals.h"
#include "service_connection.h"
#include "version_rules.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// The largest answer a check accepts. A real one is a few hundred bytes; a
// service that streams without end must not fill the app's memory.
constexpr std::int64_t kLargestAnswerBytes = 2 * 1024 * 1024;

py::object member(const py::object& answer, const char* name) { return answer.attr("get")(name); }

py::object checkUrl(const py::object& self) {
    py::list query;
    query.append(py::make_tuple("platform", self.attr("platform")));
    query.append(py::make_tuple("version", self.attr("active_version")));
    query.append(py::make_tuple("runtime", py::str(self.attr("runtime"))));
    // Every reserved character of the slug is encoded, "/" included.
    py::object slug = moduleGlobal("quote")(self.attr("app_slug"), py::arg("safe") = "");
    return py::object(self.attr("api_base")) + py::str("/api/apps/") + slug + py::str("/update/?") +
           moduleGlobal("urlencode")(query);
}

// Raised as a Python ValueError, which the check treats as an unusable answer.
[[noreturn]] void refuseOversizedAnswer() {
    py::str text =
        py::str("the update service's answer is larger than {} bytes").format(kLargestAnswerBytes);
    PyErr_SetObject(PyExc_ValueError, text.ptr());
    throw py::error_already_set();
}

// The answer's body, refused when it is larger than kLargestAnswerBytes.
py::object boundedBody(const py::object& response) {
    py::object announced = py::getattr(response, "length", py::none());
    if (py::isinstance<py::int_>(announced)) {
        if (announced > py::int_(kLargestAnswerBytes)) refuseOversizedAnswer();
        // Read whole, so that an answer cut short raises IncompleteRead.
        return response.attr("read")();
    }
    // Chunked, or ended by the connection: never more than one byte past
    // the limit is held.
    py::object body = response.attr("read")(kLargestAnswerBytes + 1);
    if (py::len(body) > static_cast<std::size_t>(kLargestAnswerBytes)) refuseOversizedAnswer();
    return body;
}

py::object fetchAnswer(const py::object& self) {
    py::object request = self.attr("_request")(checkUrl(self), "application/json");
    // A check stands between the app and its first page: a service that
    // trickles its answer must not hold it longer than one time-out.
    const ExchangeTimeLimit timeLimit{ExchangeDeadline::Seconds(kNetworkTimeoutSeconds)};
    ClosingScope response(openServiceRequest(self, request));
    py::object body = boundedBody(response.get());
    // Closed before the answer is decoded.
    response.close();
    return moduleGlobal("json").attr("loads")(body.attr("decode")("utf-8"));
}

// Rewrites the cache whole. The answer goes to a temporary file beside it
// that then replaces it, so a crash or a full disk never leaves half an
// answer behind for the next offline start.
void writeCache(const py::object& self, const py::object& answer) {
    py::object dataDir = self.attr("data_dir");
    dataDir.attr("mkdir")(py::arg("parents") = true, py::arg("exist_ok") = true);
    py::object cachePath = self.attr("_cache_path")();
    py::object os = moduleGlobal("os");
    py::tuple temporary =
        moduleGlobal("tempfile")
            .attr("mkstemp")(py::arg("dir") = cachePath.attr("parent"),
                             py::arg("prefix") = py::str(".") + py::object(cachePath.attr("name")),
                             py::arg("suffix") = ".tmp");
    py::object temporaryPath = temporary[1];
    try {
        ClosingScope file(py::module_::import("builtins")
                              .attr("open")(temporary[0], "w", py::arg("encoding") = "utf-8"));
        file.get().attr("write")(moduleGlobal("json").attr("dumps")(answer));
        file.get().attr("flush")();
        os.attr("fsync")(file.get().attr("fileno")());
        file.close();
        os.attr("replace")(temporaryPath, cachePath);
    } catch (py::error_already_set&) {
        try {
            os.attr("unlink")(temporaryPath);
        } catch (py::error_already_set&) {
            // Nothing left to remove; the failure that stopped the write is
            // the one to report.
        }
        throw;
    }
}

// The last good answer, marked as no offer: the service did not confirm it
// now. Its force flag is judged again against the running version.
py::object cachedUpdateInfo(const py::object& self) {
    try {
        py::object text =
            self.attr("_cache_path")().attr("read_text")(py::arg("encoding") = "utf-8");
        py::object cached = self.attr("_info")(moduleGlobal("json").attr("loads")(text));
        return py::module_::import("dataclasses")
            .attr("replace")(cached, py::arg("update_available") = false);
    } catch (py::error_already_set& error) {
        if (!error.matches(PyExc_OSError) && !error.matches(PyExc_ValueError) &&
            !error.matches(PyExc_TypeError)) {
            throw;
        }
        return moduleGlobal("UpdateInfo")();
    }
}

}  // namespace

py::object updateInfoFromAnswer(py::object self, py::object body) {
    if (!py::isinstance<py::dict>(body))
        throw py::value_error("the update service's answer is not a JSON object");
    py::object latest = member(body, "latest");
    if (!py::bool_(latest)) {
        latest = py::dict();
    } else if (!py::isinstance<py::dict>(latest)) {
        throw py::value_error("\"latest\" in the update service's answer is not a JSON object");
    }
    py::object minVersion = member(body, "min_version");
    const bool force =
        py::bool_(minVersion) && isNewer(py::str(minVersion), self.attr("active_version"));
    py::object notes = member(latest, "notes");
    if (!py::bool_(notes)) notes = py::str("");
    // Positionally, in the record's field order.
    return moduleGlobal("UpdateInfo")(
        py::bool_(member(body, "update_available")), py::bool_(member(body, "hot_update")),
        py::bool_(force), member(latest, "version"), notes, member(body, "installer_url"),
        member(latest, "size"), member(latest, "bundle_url"), member(latest, "sha256"),
        member(latest, "signature"), minVersion);
}

py::object checkForUpdate(py::object self) {
    try {
        py::object answer = fetchAnswer(self);
        py::object info = self.attr("_info")(answer);
        writeCache(self, answer);
        self.attr("_last_info") = info;
        self.attr("last_error") = py::none();
        return info;
    } catch (py::error_already_set& error) {
        if (isExchangeFailure(error)) {
            releaseFailedAnswer(error);
            self.attr("last_error") = self.attr("_error_text")(error.value());
        } else if (error.matches(PyExc_ValueError)) {
            self.attr("last_error") = py::str(error.value());
        } else {
            throw;
        }
    }
    py::object info = cachedUpdateInfo(self);
    self.attr("_last_info") = info;
    return info;
}

}  // namespace corvane::updater::bindings
