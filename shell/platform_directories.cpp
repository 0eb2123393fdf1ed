#include "platform_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace corvane::shell {
namespace {

// An XDG variable counts only when it holds an absolute path.
const char* absoluteVariable(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

std::filesystem::path baseDirectory(const char* variable, const char* homeRelativeDefault) {
    if (const char* value = absoluteVariable(variable)) return value;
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

// A folder in a place every user can write to (TMPDIR, /tmp) must be the
// user's own and closed to others, or another user could read or swap
// what the app keeps there.
std::filesystem::path ensuredPrivate(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(),
                                "Cannot create the temporary folder " + folder.string());
    }
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "Cannot read the temporary folder " + folder.string());
    }
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw std::runtime_error("The temporary folder " + folder.string() +
                                 " is not a folder of this user's own");
    }
    return folder;
}

}  // namespace

std::filesystem::path applicationSupportDirectory(const std::string& appId) {
    return ensured(baseDirectory("XDG_DATA_HOME", ".local/share") / appId);
}

std::filesystem::path applicationCacheDirectory(const std::string& appId) {
    return ensured(baseDirectory("XDG_CACHE_HOME", ".cache") / appId);
}

// The session's runtime folder is the user's own already; without one, a
// folder named after the app and the user in TMPDIR (or /tmp).
std::filesystem::path temporaryDirectory(const std::string& appId) {
    if (const char* runtime = absoluteVariable("XDG_RUNTIME_DIR")) {
        return ensured(std::filesystem::path(runtime) / appId);
    }
    const char* base = absoluteVariable("TMPDIR");
    return ensuredPrivate(ensured(base != nullptr ? base : "/tmp") /
                          (appId + "-" + std::to_string(::getuid())));
}

}  // namespace corvane::shell
