// The files of a source folder as they become members of a bundle archive.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::release {

struct BundleSourceEntry {
    std::string memberName;      // "/"-separated, relative; folders end in "/"
    std::filesystem::path path;  // where the content is read from
    bool isDirectory = false;
};

// Walks `sourceDir` and returns its folders and regular files sorted by
// member name. "__pycache__" entries are skipped at any depth: the updater
// ignores them in an installed folder, so a bundle that lists them would
// never verify. Throws ReleaseError for what cannot go into a bundle: a
// symbolic link or special file, a top-level "bundle.json" (the tool writes
// the manifest) or marker name, a name that is not UTF-8 or holds a
// backslash, and names in one folder that differ only in ASCII letter case.
std::vector<BundleSourceEntry> collectBundleSource(const std::filesystem::path& sourceDir);

}  // namespace corvane::release
