#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "package_layout.h"

struct PyConfig;

namespace corvane::embed {

// The module path of every interpreter we start, app or multiprocessing
// child, in order: the app's folder, our own modules, then Debian's standard
// library, its extension modules and dist-packages (certifi, cryptography).
std::vector<std::filesystem::path> modulePath(const PackageLayout& layout,
                                              const std::filesystem::path& programFolder);

// Fills `config` as an isolated interpreter that ignores PYTHON* variables
// and the user's site and knows the running executable as its own. Throws
// std::runtime_error with Python's text.
void configureIsolatedInterpreter(PyConfig& config, const PackageLayout& layout);

// Once that interpreter runs, holding the GIL: `modulePath` becomes exactly
// its module path. Throws std::runtime_error.
void useModulePath(const std::vector<std::filesystem::path>& modulePath);

// Preinitialises the runtime in UTF-8 mode and adds `kest_bridge` to the
// built-in modules. Call before creating the config.
void prepareInterpreter();

// Initialises the interpreter from an interpreter's command line (argv as
// the process received it) the way python3 reads it, options and PYTHON*
// variables included, knowing the running executable as its own; the app's
// folder and our own modules come right after the first entry of the module
// path, where PYTHONPATH would be. Returns the status to end with when
// Python has already done what the command line asked during
// initialisation (--help, --version, an unknown option); throws
// std::runtime_error when it cannot start.
std::optional<int> initializeAsCommandLine(const PackageLayout& layout, int argc, char** argv);

}  // namespace corvane::embed
