// What the fuzz targets share: a scratch folder per target, the marker
// names of a version folder, and a check that stops the run on a broken
// promise.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "updater/core/version_folder_layout.h"

namespace corvane::fuzz {

// A broken promise is a finding: abort, so libFuzzer saves the input and
// the replay fails.
inline void require(bool holds, const char* promise) {
    if (holds) return;
    std::fprintf(stderr, "broken promise: %s\n", promise);
    std::abort();
}

inline const std::set<std::string>& markerNames() {
    static const std::set<std::string> names(updater::kMarkerNames.begin(),
                                             updater::kMarkerNames.end());
    return names;
}

// A new folder below the temporary folder, removed with everything in it
// when the target ends.
class ScratchFolder {
  public:
    explicit ScratchFolder(const std::string& purpose) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("corvane-fuzz-" + purpose + "-XXXXXX"))
                .string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;  // made by mkdtemp, ours alone
};

}  // namespace corvane::fuzz
