#pragma once

#include <optional>
#include <string>
#include <vector>

#include "native_runtime/environment_map.h"

namespace corvane::shell {

// The start-up shell's module state, on the UI thread, for as long as the
// engine runs the library.
struct AppState {
    // Copy of the command line; prepareApp removes one "--debug".
    std::vector<std::string> args;
    // The environment handed to Python; made on first use from the process
    // environment.
    std::optional<native_runtime::EnvironmentMap> environmentVariables;
    // Packaged mode: the bridge page URL.
    std::string pageUrl;
    std::string assetsDir;
    // Packaged mode only.
    std::string appDir;
    std::string consoleFilePath;

    native_runtime::EnvironmentMap& environment() {
        if (!environmentVariables)
            environmentVariables = native_runtime::EnvironmentMap::fromProcessEnvironment();
        return *environmentVariables;
    }
};

}  // namespace corvane::shell
