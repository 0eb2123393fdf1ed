// How the native core's failures surface in Python.
#pragma once

#include <pybind11/pybind11.h>

#include <filesystem>

namespace corvane::updater::bindings {

// Registers, for this module only, the translation of the core's exceptions
// into the ones Python's own code raises for the same fault:
//   ArchiveError                      -> zipfile.BadZipFile, UnicodeDecodeError,
//                                        NotImplementedError, RuntimeError,
//                                        EOFError or zlib.error, by kind;
//   std::filesystem::filesystem_error -> the OSError subclass for its errno,
//                                        with errno, strerror and file names.
void registerCoreErrorTranslation();

// The OSError that open() raises for the same failure, for code that handles
// a core failure itself instead of letting it reach Python.
pybind11::object pythonFileSystemError(const std::filesystem::filesystem_error& error);

}  // namespace corvane::updater::bindings
