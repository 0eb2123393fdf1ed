// `_version` and `_newer`: the only way versions are compared.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// The version tuple of `value`: leading "v"s, build metadata after "+" and a
// pre-release suffix after "-" dropped, the rest split at "." and each piece
// converted exactly as Python's int() converts a text. The empty tuple when
// `value` has no text operations or a piece is no integer; other errors (a
// bytes value, for instance) propagate.
pybind11::tuple versionTuple(pybind11::handle value);

// Whether `left` is strictly newer than `right`, comparing zero-padded
// version tuples. An unparsable side is never newer.
bool isNewer(pybind11::handle left, pybind11::handle right);

// Binds `_version` and `_newer`.
void bindVersionRules(pybind11::module_& module);

}  // namespace corvane::updater::bindings
