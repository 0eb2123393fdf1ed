/*
 * Turns a folder tree into a flat list of regular files plus a flag for symbolic links, using the
 * POSIX directory calls. listVersionFolder owns the listing and lends it to a FolderWalk, whose
 * visit calls itself for subdirectories and appends to that one listing. What kindOf reports
 * decides whether an entry is recorded, queued, skipped or ends the whole walk. A directory that
 * cannot be opened or read ends it with an exception, so no partial listing is returned for that
 * case.
 */
#include "version_folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

#include "version_folder_layout.h"

namespace corvane::updater {
namespace {

enum class EntryKind { Directory, SymbolicLink, RegularFile, Other };

// unique_ptr skips its deleter for a null pointer, so a failed opendir never reaches closedir.
struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};

[[noreturn]] void throwListingError(const std::filesystem::path& directory, int errorNumber) {
    throw std::filesystem::filesystem_error("cannot list directory", directory,
                                            std::error_code(errorNumber, std::generic_category()));
}

// The entry's own type, not its target's. An entry that vanished or cannot
// be inspected is "Other" and is skipped, as a walk that finds it neither a
// link nor a file skips it.
EntryKind kindOf(const dirent& entry, const std::filesystem::path& path) {
    switch (entry.d_type) {
        case DT_DIR:
            return EntryKind::Directory;
        case DT_LNK:
            return EntryKind::SymbolicLink;
        case DT_REG:
            return EntryKind::RegularFile;
        // Some file systems leave d_type unset; lstat below then supplies the type.
        case DT_UNKNOWN:
            break;
        default:
            return EntryKind::Other;
    }
    struct stat status {};
    // stat would follow a link and report its target, so the link would go unnoticed.
    if (lstat(path.c_str(), &status) != 0) return EntryKind::Other;
    if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
    if (S_ISLNK(status.st_mode)) return EntryKind::SymbolicLink;
    if (S_ISREG(status.st_mode)) return EntryKind::RegularFile;
    return EntryKind::Other;
}

class FolderWalk {
  public:
    FolderWalk(const std::set<std::string>& markerNames, VersionFolderListing& listing)
        : markerNames_(markerNames), listing_(listing) {}

    // False once a symbolic link has been found.
    bool visit(const std::filesystem::path& directory, const std::string& keyPrefix) {
        // Held back until the stream below is closed, so nesting depth does not add open
        // descriptors.
        std::vector<std::pair<std::filesystem::path, std::string>> subdirectories;
        {
            const std::unique_ptr<DIR, DirectoryCloser> stream(opendir(directory.c_str()));
            if (!stream) throwListingError(directory, errno);
            for (;;) {
                // readdir returns null both at the end and on failure, and only errno tells them
                // apart; an earlier call may have left it nonzero.
                errno = 0;
                const dirent* entry = readdir(stream.get());
                if (entry == nullptr) {
                    if (errno != 0) throwListingError(directory, errno);
                    break;
                }
                const std::string_view name = entry->d_name;
                // Only the top folder has an empty prefix. This test comes before kindOf, so an
                // ignored name that is a symbolic link does not set the flag.
                if (name == "." || name == ".." || isIgnored(name, keyPrefix.empty())) continue;
                std::filesystem::path path = directory / name;
                std::string key = keyPrefix + std::string(name);
                switch (kindOf(*entry, path)) {
                    case EntryKind::SymbolicLink:
                        listing_.symbolicLinkFound = true;
                        return false;
                    case EntryKind::RegularFile:
                        listing_.regularFiles.push_back({std::move(key), std::move(path)});
                        break;
                    case EntryKind::Directory:
                        // Directory "lib" passes on the prefix "lib/", giving its file "a.py" the
                        // key "lib/a.py".
                        subdirectories.emplace_back(std::move(path), std::move(key) + '/');
                        break;
                    case EntryKind::Other:
                        break;
                }
            }
        }
        for (const auto& [path, prefix] : subdirectories) {
            if (!visit(path, prefix)) return false;
        }
        return true;
    }

  private:
    bool isIgnored(std::string_view name, bool topLevel) const {
        return name == kInterpreterCacheName ||
               (topLevel && markerNames_.contains(std::string(name)));
    }

    const std::set<std::string>& markerNames_;  // top-level names that are the updater's own
    VersionFolderListing& listing_;             // what the walk has found so far
};

}  // namespace

VersionFolderListing listVersionFolder(const std::filesystem::path& folder,
                                       const std::set<std::string>& markerNames) {
    VersionFolderListing listing;
    // The returned bool can be dropped because symbolicLinkFound records the same outcome.
    FolderWalk(markerNames, listing).visit(folder, "");
    return listing;
}

}  // namespace corvane::updater
