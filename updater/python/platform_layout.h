// `Updater._platform`, `Updater._default_data_dir` and `Updater._cache_path`:
// which platform the updater runs on and where it keeps its files.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// "android" or "ios" when TAVO_PLATFORM names one of them (any case), else
// the operating system's kind: "macos", "windows" or "linux" (the fallback).
pybind11::str detectPlatform(pybind11::object self);

// The default data directory for `self.app_slug` on `self.platform`.
// Creates nothing.
pybind11::object defaultDataDirectory(pybind11::object self);

// `self.data_dir` / "update_state.json". Creates nothing.
pybind11::object cachePath(pybind11::object self);

}  // namespace corvane::updater::bindings
