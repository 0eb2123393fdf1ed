#include "install_turn.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace py = pybind11;

namespace corvane::updater::bindings {
namespace {

// Held for the whole of one install.
std::mutex installInProgress;
// The thread that holds `installInProgress`, so that it can be told apart.
std::atomic<std::thread::id> installingThread{};

}  // namespace

InstallTurn::InstallTurn() {
    if (installingThread.load() == std::this_thread::get_id()) {
        PyErr_SetString(PyExc_RuntimeError,
                        "download_and_install is already running on this thread");
        throw py::error_already_set();
    }
    {
        // The install that runs needs the GIL to finish.
        py::gil_scoped_release release;
        installInProgress.lock();
    }
    installingThread.store(std::this_thread::get_id());
}

InstallTurn::~InstallTurn() {
    installingThread.store(std::thread::id{});
    installInProgress.unlock();
}

}  // namespace corvane::updater::bindings
