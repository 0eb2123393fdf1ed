#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "delivery_thread.h"
#include "handler_registry.h"
#include "packet.h"

struct _object;
using PyObject = _object;

namespace corvane::embed {

class UiMailbox;

// Ordered names to port numbers, as announced to Python.
using PortMap = std::vector<std::pair<std::string, PortNumber>>;

// The native bridge library: moves byte messages between the UI side and
// Python by port number. One per process (`shared()`), made on first use;
// tests make their own.
class BridgeLibrary {
  public:
    BridgeLibrary();
    ~BridgeLibrary();
    BridgeLibrary(const BridgeLibrary&) = delete;
    BridgeLibrary& operator=(const BridgeLibrary&) = delete;

    // The process's library, which the `kest_bridge` module talks to.
    static BridgeLibrary& shared();

    // UI thread. Hands `portMap` to every session-restart handler of a
    // running interpreter; an empty map does nothing.
    void announceSession(const PortMap& portMap);

    // True once an interpreter runs in this process: initialised, not merely
    // asked for.
    bool pythonInitialized() const;

    // Ends the process at once with `code`: no exit handlers run, since the
    // interpreter's threads may still be running Python code.
    [[noreturn]] void exitNow(int code);

    // --- Used by BridgePort (UI thread) ---
    PortNumber openPort(std::shared_ptr<UiMailbox> mailbox);
    void closePort(PortNumber port);
    // False, delivering nothing, while Python has no handler for `port`.
    bool sendToPython(PortNumber port, Packet packet);

    // --- Used by the Python side (any thread) ---
    // False when no UI port with that number is open; the packet is dropped.
    bool sendToUi(PortNumber port, Packet packet);
    HandlerRegistry& handlers() { return handlers_; }
    DeliveryThread& deliveryThread() { return deliveryThread_; }
    // Takes a new reference to `handler`; called with the GIL held.
    void addSessionRestartHandler(PyObject* handler);

    // --- Used by the embedding runtime ---
    // Claims the process's one interpreter before it is started; false when
    // it was claimed already.
    bool claimPythonStart();
    // Marks the interpreter as running, once its initialisation succeeded.
    void markPythonRunning();

  private:
    // Next number handed out by `openPort`.
    std::atomic<PortNumber> nextPort_;
    // True once a start of the interpreter was asked for; a failed start
    // keeps it, as the interpreter cannot be initialised twice.
    std::atomic<bool> pythonStartClaimed_{false};
    // True once the interpreter's initialisation succeeded.
    std::atomic<bool> pythonRunning_{false};

    // Guards `uiPorts_`.
    mutable std::mutex uiPortsMutex_;
    // Open UI-side ports by number.
    std::unordered_map<PortNumber, std::shared_ptr<UiMailbox>> uiPorts_;

    // Python-side receivers by port number.
    HandlerRegistry handlers_;
    // Session-restart handlers in registration order, each a strong
    // reference; read and written with the GIL held.
    std::vector<PyObject*> sessionRestartHandlers_;

    // Calls Python handlers off the UI thread. Declared last so that it is
    // stopped first.
    DeliveryThread deliveryThread_;
};

}  // namespace corvane::embed
