#define PY_SSIZE_T_CLEAN
#include "bridge_library.h"

#include <Python.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "ui_mailbox.h"

namespace corvane::embed {
namespace {

// Port numbers start above 32 bits so that any code path that truncates
// them to a 32-bit integer fails at once instead of in the field.
constexpr PortNumber kFirstPortNumber = (PortNumber{1} << 32) + 1;

void callSessionRestartHandlers(const std::vector<PyObject*>& handlers, const PortMap& portMap) {
    PyObject* map = PyDict_New();
    if (map == nullptr) {
        PyErr_WriteUnraisable(nullptr);
        return;
    }
    for (const auto& [name, port] : portMap) {
        PyObject* number = PyLong_FromLongLong(port);
        if (number == nullptr || PyDict_SetItemString(map, name.c_str(), number) < 0) {
            Py_XDECREF(number);
            Py_DECREF(map);
            PyErr_WriteUnraisable(nullptr);
            return;
        }
        Py_DECREF(number);
    }
    for (PyObject* handler : handlers) {
        // Each handler gets its own dict: one that changes it must not
        // change what the next one sees.
        PyObject* copy = PyDict_Copy(map);
        PyObject* result = copy != nullptr ? PyObject_CallOneArg(handler, copy) : nullptr;
        Py_XDECREF(copy);
        if (result == nullptr) {
            // A failing handler must not keep the others from hearing of the
            // new session; Python's hook reports it on the app's stderr.
            PyErr_WriteUnraisable(handler);
        }
        Py_XDECREF(result);
    }
    Py_DECREF(map);
}

}  // namespace

BridgeLibrary::BridgeLibrary() : nextPort_(kFirstPortNumber), deliveryThread_(handlers_) {}

BridgeLibrary::~BridgeLibrary() = default;

BridgeLibrary& BridgeLibrary::shared() {
    // Deliberately never destroyed: interpreter threads may still use it
    // while the process exits.
    static auto* library = new BridgeLibrary();
    return *library;
}

void BridgeLibrary::announceSession(const PortMap& portMap) {
    if (portMap.empty() || !pythonInitialized()) return;
    deliveryThread_.run([this, portMap](bool interpreterHeld) {
        // Without the interpreter no handler can have been registered.
        if (!interpreterHeld) return;
        auto handlers = sessionRestartHandlers_;
        for (PyObject* handler : handlers) Py_INCREF(handler);
        callSessionRestartHandlers(handlers, portMap);
        for (PyObject* handler : handlers) Py_DECREF(handler);
    });
}

bool BridgeLibrary::pythonInitialized() const { return pythonStarted_.load(); }

void BridgeLibrary::exitNow(int code) {
    // Our own buffered diagnostics still go out; the interpreter's do not,
    // as it keeps running until the process is gone.
    std::fflush(nullptr);
    _exit(code);
}

PortNumber BridgeLibrary::openPort(std::shared_ptr<UiMailbox> mailbox) {
    const PortNumber port = nextPort_.fetch_add(1);
    std::lock_guard lock(uiPortsMutex_);
    uiPorts_.emplace(port, std::move(mailbox));
    return port;
}

void BridgeLibrary::closePort(PortNumber port) {
    std::shared_ptr<UiMailbox> mailbox;
    {
        std::lock_guard lock(uiPortsMutex_);
        auto found = uiPorts_.find(port);
        if (found == uiPorts_.end()) return;
        mailbox = std::move(found->second);
        uiPorts_.erase(found);
    }
    mailbox->close();
}

bool BridgeLibrary::sendToPython(PortNumber port, Packet packet) {
    if (!handlers_.hasHandler(port)) return false;
    deliveryThread_.deliver(port, std::move(packet));
    return true;
}

bool BridgeLibrary::sendToUi(PortNumber port, Packet packet) {
    std::shared_ptr<UiMailbox> mailbox;
    {
        std::lock_guard lock(uiPortsMutex_);
        auto found = uiPorts_.find(port);
        if (found == uiPorts_.end()) return false;
        mailbox = found->second;
    }
    mailbox->push(std::move(packet));
    return true;
}

void BridgeLibrary::addSessionRestartHandler(PyObject* handler) {
    Py_INCREF(handler);
    sessionRestartHandlers_.push_back(handler);
}

bool BridgeLibrary::markPythonStarted() { return !pythonStarted_.exchange(true); }

}  // namespace corvane::embed
