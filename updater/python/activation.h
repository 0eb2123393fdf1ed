// `Updater.activate` and `Updater.mark_healthy`: choosing the version folder
// a start runs from, and confirming that the start went well.
//
// A start that never reaches mark_healthy leaves ".booting" behind; the next
// activate turns it into ".bad" and falls back to the next best folder. The
// marker files are the only state shared between processes.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Marks the newest newer, verified, never-failed version folder as booting,
// puts it first on sys.path and returns its name; returns `bundled_version`
// when no folder qualifies. Stores the result in `active_version`.
pybind11::object activate(pybind11::object self);

// Removes ".booting" from every version folder.
void markHealthy(pybind11::object self);

}  // namespace corvane::updater::bindings
