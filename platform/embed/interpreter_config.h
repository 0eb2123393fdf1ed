#pragma once

#include <filesystem>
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
// and the user's site, uses exactly `modulePath`, and knows the running
// executable as its own. Throws std::runtime_error with Python's text.
void configureIsolatedInterpreter(PyConfig& config, const PackageLayout& layout,
                                  const std::vector<std::filesystem::path>& modulePath);

// Preinitialises the runtime in UTF-8 mode and adds `kest_bridge` to the
// built-in modules. Call before creating the config.
void prepareInterpreter();

}  // namespace corvane::embed
