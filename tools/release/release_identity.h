// What a release is for and which release it is: the three members of the
// bundle manifest, which the updater compares with its own settings and with
// the name of the version folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::release {

struct ReleaseIdentity {
    std::string app;           // the app's slug
    std::int64_t runtime = 0;  // runtime generation
    std::string version;       // also the name of the version folder on user machines
};

// Builds the identity from command-line texts. Throws UsageError when the
// app is empty, the runtime is not an integer, or the version is not one
// the updater can order and install (see isInstallableVersion).
ReleaseIdentity parseReleaseIdentity(std::string_view app, std::string_view runtime,
                                     std::string_view version);

// A version text is installable when it names a version folder (see
// core/version_folder_name.h) of at most 255 bytes, and is digits separated
// by dots, after optional leading "v"s, followed by an optional "-"
// pre-release label and an optional "+" build label (ASCII letters, digits,
// "." and "-"): a version the updater can order and install.
bool isInstallableVersion(std::string_view version);

// Throws UsageError, saying what is wrong with it, for a version that is
// not installable.
void requireInstallableVersion(std::string_view version);

}  // namespace corvane::release
