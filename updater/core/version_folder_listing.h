// The files of an installed version folder that verification compares with
// the bundle archive.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace corvane::updater {

struct ListedFile {
    std::string key;  // path relative to the folder, "/"-separated, raw file-system bytes
    std::filesystem::path path;  // where to read it
};

struct VersionFolderListing {
    // A symbolic link outside the ignored paths: the folder cannot match,
    // and the walk stopped where it found it.
    bool symbolicLinkFound = false;
    std::vector<ListedFile> regularFiles;
};

// Walks every entry below `folder`, hidden ones included, without following
// symbolic links. Ignored: top-level entries named in `markerNames` and every
// "__pycache__" entry with all it holds. Directories, FIFOs, sockets and
// devices are not listed. Directories are visited depth first, each one's
// entries before its subdirectories, in the order the file system lists
// them. A directory that cannot be listed throws
// std::filesystem::filesystem_error: what it holds cannot be vouched for.
VersionFolderListing listVersionFolder(const std::filesystem::path& folder,
                                       const std::set<std::string>& markerNames);

}  // namespace corvane::updater
