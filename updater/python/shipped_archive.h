// The archive of the version the app shipped with, which `tavo_maker
// package` leaves beside the program (".shipped-bundle.zip" in the folder
// of the main module, the app directory of a packaged app), so that even
// the first update downloads only what changed.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// The path of the shipped archive when the running program has one, else None.
pybind11::object shippedArchivePath();

}  // namespace corvane::updater::bindings
