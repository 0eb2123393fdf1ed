/*
 * Gives Python code a module of functions that turn their arguments into calls on the process's
 * one BridgeLibrary. Outgoing data is copied into a Packet before it is sent to the UI side, while
 * a Python callable is wrapped in a PortHandler and put in the registry, from which incoming
 * packets reach it as bytes objects. The functions run with the GIL held, and a null return means
 * that a Python exception is set.
 */
#define PY_SSIZE_T_CLEAN
#include "kest_bridge_module.h"

#include <Python.h>

#include <memory>

#include "bridge_library.h"

namespace corvane::embed {
namespace {

// A Python callable receiving the packets of one port on the delivery
// thread. Created, called and destroyed with the GIL held.
class PythonPortHandler final : public PortHandler {
  public:
    explicit PythonPortHandler(PyObject* callable) : callable_(Py_NewRef(callable)) {}
    ~PythonPortHandler() override { Py_DECREF(callable_); }
    PythonPortHandler(const PythonPortHandler&) = delete;
    PythonPortHandler& operator=(const PythonPortHandler&) = delete;

    void receive(const Packet& packet) override {
        PyObject* data = PyBytes_FromStringAndSize(reinterpret_cast<const char*>(packet.data()),
                                                   static_cast<Py_ssize_t>(packet.size()));
        // A failed allocation of the bytes object leaves `result` null too, so both failures end
        // in the one error branch below with their exception still set.
        PyObject* result = data != nullptr ? PyObject_CallOneArg(callable_, data) : nullptr;
        Py_XDECREF(data);
        if (result == nullptr) {
            // The sender has long moved on; Python's hook shows the error on
            // the app's stderr and the next packet still gets through.
            PyErr_WriteUnraisable(callable_);
            return;
        }
        Py_DECREF(result);
    }

  private:
    // Strong reference to the handler.
    PyObject* callable_;
};

// Returns false with the Python exception set, which callers pass on by returning null.
bool readPortNumber(PyObject* object, PortNumber& port) {
    const long long value = PyLong_AsLongLong(object);
    // -1 is both a possible value and the error mark, so only a pending exception tells a failed
    // conversion from a real -1.
    if (value == -1 && PyErr_Occurred()) return false;
    port = static_cast<PortNumber>(value);
    return true;
}

// Bytes-like objects are copied as they are and a list of integers in
// 0..255 becomes those bytes; anything else is not a message.
bool readMessage(PyObject* data, Packet& packet) {
    if (PyObject_CheckBuffer(data)) {
        Py_buffer view;
        // PyBUF_SIMPLE asks for one contiguous block. An object that cannot give it, such as a
        // memoryview with a step, raises here; the exception is cleared because the answer is
        // False, not an error.
        if (PyObject_GetBuffer(data, &view, PyBUF_SIMPLE) < 0) {
            PyErr_Clear();
            return false;
        }
        const auto* bytes = static_cast<const std::uint8_t*>(view.buf);
        packet.assign(bytes, bytes + view.len);
        PyBuffer_Release(&view);
        return true;
    }
    if (!PyList_Check(data)) return false;
    const Py_ssize_t size = PyList_GET_SIZE(data);
    packet.reserve(static_cast<std::size_t>(size));
    for (Py_ssize_t index = 0; index < size; ++index) {
        PyObject* item = PyList_GET_ITEM(data, index);
        if (!PyLong_Check(item)) return false;
        const long value = PyLong_AsLong(item);
        // An integer too large for a long comes back as -1 with OverflowError set, so this one
        // test catches it along with real negatives. [72, 105] gives two bytes; [72, 256] stops at
        // 256 with 72 already in `packet`, which the caller then drops.
        if (value < 0 || value > 255) {
            PyErr_Clear();
            return false;
        }
        packet.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

PyObject* sendBytes(PyObject*, PyObject* const* args, Py_ssize_t count) {
    if (!_PyArg_CheckPositional("send_bytes", count, 2, 2)) return nullptr;
    PortNumber port = 0;
    if (!readPortNumber(args[0], port)) return nullptr;
    Packet packet;
    // A bad port raises, but unusable data only answers False, the same as a send that the bridge
    // does not accept.
    if (!readMessage(args[1], packet)) Py_RETURN_FALSE;
    if (BridgeLibrary::shared().sendToUi(port, std::move(packet))) Py_RETURN_TRUE;
    Py_RETURN_FALSE;
}

PyObject* setPortHandler(PyObject*, PyObject* const* args, Py_ssize_t count) {
    if (!_PyArg_CheckPositional("set_port_handler", count, 2, 2)) return nullptr;
    PortNumber port = 0;
    if (!readPortNumber(args[0], port)) return nullptr;
    auto& handlers = BridgeLibrary::shared().handlers();
    // Tested before the callable check, since None is not callable and would raise TypeError
    // there.
    if (args[1] == Py_None) {
        // The returned pointer is dropped at once, after the registry has released its lock and
        // with the GIL still held, as the handler's destructor needs. The same holds in
        // removePortHandler.
        handlers.removeHandler(port);
        Py_RETURN_NONE;
    }
    if (!PyCallable_Check(args[1])) {
        PyErr_SetString(PyExc_TypeError, "set_port_handler: handler must be callable or None");
        return nullptr;
    }
    // The wrapper takes its own reference, because `args` are only borrowed for the length of this
    // call.
    handlers.setHandler(port, std::make_shared<PythonPortHandler>(args[1]));
    Py_RETURN_NONE;
}

PyObject* removePortHandler(PyObject*, PyObject* portObject) {
    PortNumber port = 0;
    if (!readPortNumber(portObject, port)) return nullptr;
    BridgeLibrary::shared().handlers().removeHandler(port);
    Py_RETURN_NONE;
}

PyObject* addSessionRestartHandler(PyObject*, PyObject* handler) {
    // Checking now raises the error in the code that registers the handler, not later when a
    // session restarts.
    if (!PyCallable_Check(handler)) {
        PyErr_SetString(PyExc_TypeError, "add_session_restart_handler: handler must be callable");
        return nullptr;
    }
    BridgeLibrary::shared().addSessionRestartHandler(handler);
    Py_RETURN_NONE;
}

// The flags must match the signatures: METH_FASTCALL passes an argument array and a count, METH_O
// a single object. The fast ones go through a plain function pointer since their type differs from
// PyCFunction. The null entry ends the table.
PyMethodDef methods[] = {
    {"send_bytes", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(sendBytes)),
     METH_FASTCALL,
     "send_bytes(port, data) -> bool\n\nDelivers data (bytes-like, or a list of ints in 0..255) as "
     "one "
     "message to the UI-side port. False when no such port is open or data is not a message."},
    {"set_port_handler",
     reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(setPortHandler)), METH_FASTCALL,
     "set_port_handler(port, handler)\n\nhandler(data: bytes) receives every packet the UI side "
     "sends to "
     "port, on the bridge's delivery thread. None removes the handler."},
    {"remove_port_handler", removePortHandler, METH_O,
     "remove_port_handler(port)\n\nThe UI side's sends to port answer False again."},
    {"add_session_restart_handler", addSessionRestartHandler, METH_O,
     "add_session_restart_handler(handler)\n\nhandler(port_map: dict[str, int]) is called with the "
     "ports of "
     "every later UI session."},
    {nullptr, nullptr, 0, nullptr},
};

// The size of -1 says that the module keeps its state in globals, here the shared BridgeLibrary,
// and so has none per interpreter.
PyModuleDef moduleDefinition = {
    PyModuleDef_HEAD_INIT,
    "kest_bridge",
    "Byte messages between this program and the native UI side, by port number.",
    -1,
    methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyObject* createKestBridgeModule() { return PyModule_Create(&moduleDefinition); }

}  // namespace corvane::embed
