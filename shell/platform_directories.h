#pragma once

#include <filesystem>

namespace corvane::shell {

// The app's own folders as this platform reports them, following the XDG
// base directory rules for the app's id. Each call makes sure the folder
// exists, as the platform's own look-ups do; throws std::filesystem_error
// when it cannot be created.
std::filesystem::path applicationSupportDirectory();
std::filesystem::path applicationCacheDirectory();
std::filesystem::path temporaryDirectory();

}  // namespace corvane::shell
