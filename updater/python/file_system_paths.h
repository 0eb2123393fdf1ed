// Python path objects to native paths and back.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>
#include <set>
#include <string>

namespace corvane::updater::bindings {

// The native path of a str, bytes or os.PathLike object. Goes through
// os.fsencode so that names which are not valid UTF-8 survive unchanged.
std::filesystem::path nativePath(pybind11::handle path);

// The text Python uses for a native path (os.fsdecode of its bytes).
pybind11::object pythonPathText(const std::filesystem::path& path);

// The module's current marker names (`_MARKERS`, a mutable set), encoded
// the way file names are.
std::set<std::string> currentMarkerNames();

}  // namespace corvane::updater::bindings
