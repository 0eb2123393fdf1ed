#pragma once

#include <filesystem>
#include <string>

namespace corvane::shell {

// The id the app's own folders are named after, used when the packaged app
// carries none (the build's own packaged apps).
inline constexpr const char* kDefaultAppId = "corvane";

// The file beside the app directory that names a packaged app's id: one
// line, written by the makers' tool when it packages the app.
inline constexpr const char* kAppIdFileName = "app-id";

// True for an id that can name the app's folders: ASCII letters, digits,
// ".", "_" and "-", starting with a letter or digit, at most 255 bytes, and
// no "..".
bool isValidAppId(const std::string& id);

// The id of the packaged app whose app directory is `appDirectory`: the
// first line of `app-id` beside it, or kDefaultAppId when there is no such
// file. Throws std::runtime_error naming the file when it cannot be read or
// holds no valid id.
std::string readAppId(const std::filesystem::path& appDirectory);

}  // namespace corvane::shell
