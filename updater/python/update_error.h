// `UpdateError`: the updater's user-facing error.
#pragma once

#include <pybind11/pybind11.h>

namespace corvane::updater::bindings {

// Binds `UpdateError`, a RuntimeError subclass with no members of its own,
// raised with one Indonesian sentence meant for the user.
void bindUpdateError(pybind11::module_& module);

// Raises `UpdateError` (as bound now) with `message`.
[[noreturn]] void throwUpdateError(const char* message);

// Raises `UpdateError` with `message`, caused by the failure in `cause`.
[[noreturn]] void throwUpdateErrorFrom(pybind11::error_already_set& cause, const char* message);

}  // namespace corvane::updater::bindings
