#include "deadline_tls_socket.h"

#include <limits>
#include <optional>

#include "module_globals.h"

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// The exchange limit of the calling thread, if any. Per thread, because a
// check in one thread must not cut short a download running in another.
thread_local const ExchangeDeadline* currentDeadline = nullptr;

// The socket's own time-out per step, kept aside at its first step under a
// limit, since every step then overwrites the socket's time-out.
constexpr const char* kStepLimitAttribute = "_tavo_step_limit";

// The ssl.SSLSocket methods that block on the network: the handshake, and
// every read and write (recv, recv_into and sendall go through these).
constexpr const char* kBlockingMethods[] = {"do_handshake", "read", "write", "send"};

[[noreturn]] void raiseExchangeTimeout() {
    PyErr_SetString(PyExc_TimeoutError, "the update service did not complete its answer in time");
    throw py::error_already_set();
}

// Sets the socket's time-out for its next step; true when the exchange's
// deadline, not the socket's own limit, decides it.
bool limitNextStep(py::handle socket) {
    const ExchangeDeadline* deadline = currentDeadline;
    if (deadline == nullptr) return false;
    if (!py::hasattr(socket, kStepLimitAttribute))
        socket.attr(kStepLimitAttribute) = socket.attr("gettimeout")();
    py::object ownLimit = socket.attr(kStepLimitAttribute);
    // None: a socket that would wait for ever.
    const ExchangeDeadline::Seconds stepLimit(
        ownLimit.is_none() ? std::numeric_limits<double>::infinity() : ownLimit.cast<double>());
    const std::optional<ExchangeDeadline::Seconds> timeout =
        deadline->stepTimeout(ExchangeDeadline::Clock::now(), stepLimit);
    if (!timeout) raiseExchangeTimeout();
    socket.attr("settimeout")(timeout->count());
    return *timeout < stepLimit;
}

// One blocking step of ssl.SSLSocket, within the exchange's deadline. A
// step that the deadline cut short fails with the exchange's own time-out,
// not the socket's.
py::object limitedStep(const char* name, py::handle self, const py::args& args,
                       const py::kwargs& kwargs) {
    const bool cutByDeadline = limitNextStep(self);
    try {
        return py::module_::import("ssl").attr("SSLSocket").attr(name)(self, *args, **kwargs);
    } catch (py::error_already_set& error) {
        if (cutByDeadline && error.matches(PyExc_TimeoutError)) raiseExchangeTimeout();
        throw;
    }
}

py::object createDeadlineSocketClass() {
    py::object base = py::module_::import("ssl").attr("SSLSocket");
    py::dict body;
    body["__module__"] = kModuleName;
    body["__qualname__"] = "_DeadlineSSLSocket";
    body["__doc__"] = "An SSLSocket whose blocking steps end with the exchange they serve.";
    py::object socketClass = py::module_::import("builtins")
                                 .attr("type")("_DeadlineSSLSocket", py::make_tuple(base), body);
    for (const char* name : kBlockingMethods) {
        socketClass.attr(name) = py::cpp_function(
            [name](py::object self, py::args args, py::kwargs kwargs) {
                return limitedStep(name, self, args, kwargs);
            },
            py::name(name), py::is_method(socketClass));
    }
    return socketClass;
}

// One class for the process. Deliberately never freed: it may be needed
// until the interpreter itself ends.
const py::object& deadlineSocketClass() {
    static const auto* socketClass = new py::object(createDeadlineSocketClass());
    return *socketClass;
}

}  // namespace

ExchangeTimeLimit::ExchangeTimeLimit(ExchangeDeadline::Seconds allowed)
    : deadline_(ExchangeDeadline::Clock::now(), allowed), outer_(currentDeadline) {
    currentDeadline = &deadline_;
}

ExchangeTimeLimit::~ExchangeTimeLimit() { currentDeadline = outer_; }

void useDeadlineSockets(const py::object& context) {
    if (!py::hasattr(context, "sslsocket_class")) return;
    py::object current = context.attr("sslsocket_class");
    if (current.is(deadlineSocketClass())) return;
    if (!current.is(py::module_::import("ssl").attr("SSLSocket"))) return;
    context.attr("sslsocket_class") = deadlineSocketClass();
}

}  // namespace corvane::updater::bindings
