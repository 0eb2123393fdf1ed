/*
 * Checks ids that are to name an app's folders and reads a packaged app's id from the file beside
 * its app directory. The reader passes the file's first line through the check, so it returns the
 * default id or one that passed.
 */
#include "app_identity.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvane::shell {
namespace {

constexpr std::size_t kMaximumIdLength = 255;

bool isIdCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool isLetterOrDigit(char c) { return isIdCharacter(c) && c != '.' && c != '_' && c != '-'; }

}  // namespace

bool isValidAppId(const std::string& id) {
    if (id.empty() || id.size() > kMaximumIdLength || !isLetterOrDigit(id.front())) return false;
    for (char c : id) {
        if (!isIdCharacter(c)) return false;
    }
    // "a.b" passes and "a..b" does not; a single trailing dot is allowed.
    return id.find("..") == std::string::npos;
}

std::string readAppId(const std::filesystem::path& appDirectory) {
    const auto file = appDirectory.parent_path() / kAppIdFileName;
    std::error_code error;
    // symlink_status does not follow links, so a dangling link fails at the open below instead of
    // giving the default id.
    const auto status = std::filesystem::symlink_status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return kDefaultAppId;
    std::ifstream stream(file, std::ios::binary);
    std::string id;
    // An empty file fails here. getline strips only the "\n", so a line ended by "\r\n" keeps its
    // "\r" and is refused below.
    if (!stream || !std::getline(stream, id)) {
        throw std::runtime_error("Cannot read the app id from " + file.string());
    }
    if (!isValidAppId(id)) {
        throw std::runtime_error("The app id in " + file.string() +
                                 " is not valid: letters, digits, '.', '_' and '-' only");
    }
    return id;
}

}  // namespace corvane::shell
