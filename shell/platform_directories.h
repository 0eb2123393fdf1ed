#pragma once

#include <filesystem>
#include <string>

namespace corvane::shell {

// The app's own folders as this platform reports them, following the XDG
// base directory rules for the app's id (a valid id, see app_identity.h).
// Each call makes sure the folder exists, as the platform's own look-ups do;
// throws std::filesystem_error when it cannot be created, and
// std::runtime_error when the temporary folder is not the user's own.
std::filesystem::path applicationSupportDirectory(const std::string& appId);
std::filesystem::path applicationCacheDirectory(const std::string& appId);
std::filesystem::path temporaryDirectory(const std::string& appId);

}  // namespace corvane::shell
