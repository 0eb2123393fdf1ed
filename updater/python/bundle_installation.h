// `Updater.download_and_install`: fetching the bundle the last check
// offered, proving that it is the maker's, unpacking it safely and moving it
// into its version folder.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Installs the offered bundle and returns its version. Every failure the
// user should read is an UpdateError with its sentence; a failure of the
// network or the disk also leaves its technical text in `last_error`. The
// work area below `data_dir` is removed in every case. Overlapping calls in
// one process run one after the other (see install_turn.h).
pybind11::object downloadAndInstall(pybind11::object self, pybind11::object progressCallback);

}  // namespace corvane::updater::bindings
