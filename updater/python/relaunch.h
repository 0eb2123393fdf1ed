// `_relaunch_kwargs` and `Updater.restart`: starting a new instance of the
// app so that it activates what was just installed.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Binds `_relaunch_kwargs(exe)`: the subprocess.Popen options for starting
// `exe` afresh, with the startup shell's and Python's variables left out of
// its environment, null standard streams and a session of its own.
void bindRelaunchOptions(pybind11::module_& module);

// Returns False on the mobile platforms, where an app cannot restart
// itself. Elsewhere it does not return: inside a macOS application bundle it
// asks "open" for a new instance and raises SystemExit(0); under a plain
// interpreter it replaces the process image; otherwise it starts the
// executable anew and ends this process at once with status 0.
pybind11::object restart(pybind11::object self);

}  // namespace corvane::updater::bindings
