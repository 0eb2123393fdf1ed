// The constructor of `Updater`.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// The address of the maker's update service, used when the app passes none.
inline constexpr const char* kDefaultApiBase = "https://updates.corvane.dev";

// Sets every attribute of a new Updater, in order. Raises ValueError with an
// Indonesian sentence for a non-HTTPS `api_base` or an unusable public key;
// errors of int(runtime), _platform() and _default_data_dir() propagate.
void initialiseUpdater(pybind11::object self, pybind11::object appSlug,
                       pybind11::object bundledVersion, pybind11::object runtime,
                       pybind11::object publicKeyBase64, pybind11::object platform,
                       pybind11::object apiBase, pybind11::object dataDir);

}  // namespace corvane::updater::bindings
