#include "platform_directories.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace corvane::shell {
namespace {

constexpr const char* kAppId = "corvane";

// An XDG variable counts only when it holds an absolute path.
std::filesystem::path baseDirectory(const char* variable, const char* homeRelativeDefault) {
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        throw std::runtime_error(std::string("Neither ") + variable + " nor HOME names a folder");
    }
    return std::filesystem::path(home) / homeRelativeDefault;
}

std::filesystem::path ensured(std::filesystem::path folder) {
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace

std::filesystem::path applicationSupportDirectory() {
    return ensured(baseDirectory("XDG_DATA_HOME", ".local/share") / kAppId);
}

std::filesystem::path applicationCacheDirectory() {
    return ensured(baseDirectory("XDG_CACHE_HOME", ".cache") / kAppId);
}

std::filesystem::path temporaryDirectory() {
    const char* value = std::getenv("TMPDIR");
    return ensured(value != nullptr && value[0] == '/' ? value : "/tmp");
}

}  // namespace corvane::shell
