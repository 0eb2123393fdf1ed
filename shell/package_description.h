#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace corvane::shell {

// The file beside the app directory in which the makers' tool records the
// app's name and version: {"name": text, "version": text}.
inline constexpr const char* kPackageInfoFileName = "package-info.json";

// The package as the package information plugin takes it: {"appId",
// "name", "version"}, the name and version from package-info.json beside
// `appDirectory`, null without that file (a package the makers' tool did
// not make). Throws std::runtime_error naming the file when it cannot be
// read or is not such an object.
nlohmann::json describePackage(const std::filesystem::path& appDirectory, const std::string& appId);

}  // namespace corvane::shell
