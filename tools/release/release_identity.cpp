#include "release_identity.h"

#include <charconv>

#include "common/utf8.h"
#include "core/version_folder_name.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

// A version folder's name must fit in one file-name component.
constexpr std::size_t kLongestVersion = 255;

bool isDigit(char character) { return character >= '0' && character <= '9'; }

bool isLabelCharacter(char character) {
    return isDigit(character) || (character >= 'a' && character <= 'z') ||
           (character >= 'A' && character <= 'Z') || character == '.' || character == '-';
}

// Consumes "digits(.digits)*" from the front of `text`; false when absent.
bool consumeNumericCore(std::string_view& text) {
    for (;;) {
        std::size_t digits = 0;
        while (digits < text.size() && isDigit(text[digits])) {
            ++digits;
        }
        if (digits == 0) {
            return false;
        }
        text.remove_prefix(digits);
        if (text.empty() || text.front() != '.') {
            return true;
        }
        text.remove_prefix(1);
    }
}

// Consumes a non-empty label after `introducer` (if present) up to the next
// character that is not part of a label; labels may hold "-" but not "+".
bool consumeOptionalLabel(std::string_view& text, char introducer) {
    if (text.empty() || text.front() != introducer) {
        return true;
    }
    text.remove_prefix(1);
    std::size_t length = 0;
    while (length < text.size() && isLabelCharacter(text[length])) {
        ++length;
    }
    text.remove_prefix(length);
    return length > 0;
}

}  // namespace

bool isInstallableVersion(std::string_view version) {
    if (!updater::isVersionFolderName(version) || version.size() > kLongestVersion) {
        return false;
    }
    std::string_view rest = version;
    while (!rest.empty() && rest.front() == 'v') {
        rest.remove_prefix(1);
    }
    return consumeNumericCore(rest) && consumeOptionalLabel(rest, '-') &&
           consumeOptionalLabel(rest, '+') && rest.empty();
}

void requireInstallableVersion(std::string_view version) {
    if (version.empty()) {
        throw UsageError("--version must not be empty");
    }
    if (!updater::isVersionFolderName(version)) {
        throw UsageError("--version " + inQuotes(version) +
                         " must be one folder name, without '/' or '\\' and not '.' or '..': it "
                         "names a folder on user machines");
    }
    if (!isInstallableVersion(version)) {
        throw UsageError(
            "--version " + inQuotes(version) +
            " is not a version (digits separated by dots such as 1.4.0, optionally with a "
            "leading 'v', a -suffix and a +build label)");
    }
}

ReleaseIdentity parseReleaseIdentity(std::string_view app, std::string_view runtime,
                                     std::string_view version) {
    ReleaseIdentity identity;
    if (app.empty()) {
        throw UsageError("--app must not be empty");
    }
    if (!common::isValidUtf8(app)) {
        throw UsageError("--app " + inQuotes(app) + " is not UTF-8");
    }
    identity.app = app;

    const char* const end = runtime.data() + runtime.size();
    const auto [stop, error] = std::from_chars(runtime.data(), end, identity.runtime);
    if (runtime.empty() || error != std::errc() || stop != end) {
        throw UsageError("--runtime " + inQuotes(runtime) + " is not an integer");
    }

    requireInstallableVersion(version);
    identity.version = version;
    return identity;
}

}  // namespace corvane::release
