/*
 * Turns a source folder into the sorted member list of a bundle, refusing items that could not be
 * installed as packed. SourceWalker goes depth first: walk lists one folder, visit checks one
 * item, records it and calls walk again for a subfolder. The entries of all levels gather in one
 * vector, which collectBundleSource sorts after the walk. The first problem ends the walk with a
 * ReleaseError, so no partial list is returned.
 */
#include "bundle_source.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <system_error>

#include "bundle_layout.h"
#include "common/utf8.h"
#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

// Changes only the bytes A to Z, whatever the locale. Bytes of multi-byte UTF-8 characters pass
// through, so "É.txt" and "é.txt" stay different names.
std::string asciiLowercase(std::string_view name) {
    std::string lowered(name);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](char character) {
        return character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a')
                                                    : character;
    });
    return lowered;
}

// Compares exactly, so the caller passes the lowercased name.
bool isReservedTopLevelName(std::string_view name) {
    if (name == updater::kManifestName) {
        return true;
    }
    return std::find(updater::kMarkerNames.begin(), updater::kMarkerNames.end(), name) !=
           updater::kMarkerNames.end();
}

class SourceWalker {
  public:
    explicit SourceWalker(const std::filesystem::path& root) : root_(root) {}

    // memberPrefix is empty for the root and otherwise ends in "/", so plain concatenation gives
    // member names: "pkg/" and "a.py" make "pkg/a.py".
    void walk(const std::filesystem::path& folder, const std::string& memberPrefix) {
        std::error_code error;
        std::filesystem::directory_iterator iterator(folder, error);
        if (error) {
            throw ReleaseError("cannot read folder " + inQuotes(folder) + ": " + error.message());
        }
        // Installed on a case-insensitive file system (the usual one on the
        // user's machine), "Main.py" and "main.py" become one file, and the
        // folder then never matches its archive.
        std::map<std::string, std::string> namesByLowercase;
        for (; iterator != std::filesystem::directory_iterator(); iterator.increment(error)) {
            if (error) {
                break;
            }
            visit(*iterator, memberPrefix, namesByLowercase);
        }
        // A failed increment also turns the iterator into the end iterator, so the loop can stop
        // before its own check sees the error; without this test a half-read folder would pass as
        // complete.
        if (error) {
            throw ReleaseError("cannot read folder " + inQuotes(folder) + ": " + error.message());
        }
    }

    std::vector<BundleSourceEntry> takeEntries() { return std::move(entries_); }

  private:
    void visit(const std::filesystem::directory_entry& item, const std::string& memberPrefix,
               std::map<std::string, std::string>& namesByLowercase) {
        const std::filesystem::path& path = item.path();
        const std::string name = path.filename().native();
        // Skipped ahead of the other checks, so such an entry is never refused for its type and
        // takes no place in the clash map.
        if (name == updater::kInterpreterCacheName) {
            return;
        }
        // Reserved names matter only at the root; "pkg/bundle.json" is an ordinary member.
        const bool topLevel = memberPrefix.empty();
        // Compared without letter case: "Bundle.json" would replace the
        // manifest on a case-insensitive file system.
        const std::string lowercaseName = asciiLowercase(name);
        if (topLevel && isReservedTopLevelName(lowercaseName)) {
            throw ReleaseError("source folder " + inQuotes(root_) + " already holds " +
                               inQuotes(name) +
                               (lowercaseName == updater::kManifestName
                                    ? ", the manifest the tool writes itself"
                                    : ", a name the updater reserves for its markers"));
        }
        if (!common::isValidUtf8(name)) {
            throw ReleaseError("file name " + inQuotes(path) + " is not UTF-8");
        }
        if (name.find('\\') != std::string::npos) {
            throw ReleaseError("file name " + inQuotes(path) +
                               " holds a backslash, which the updater refuses");
        }
        // The key is the lowered name and the value the spelling found first. After "Main.py",
        // "main.py" is not inserted and clash points to "Main.py", so the message can name both.
        const auto [clash, inserted] = namesByLowercase.emplace(lowercaseName, name);
        if (!inserted) {
            throw ReleaseError(
                inQuotes(path) + " and " + inQuotes(path.parent_path() / clash->second) +
                " differ only in letter case and would collide on a case-insensitive file system");
        }
        std::error_code error;
        // Does not follow links, so a link shows up as a link here; status() would report its
        // target, and the refusal below would never fire.
        const std::filesystem::file_status status = item.symlink_status(error);
        if (error) {
            throw ReleaseError("cannot inspect " + inQuotes(path) + ": " + error.message());
        }
        const std::string memberName = memberPrefix + name;
        switch (status.type()) {
            case std::filesystem::file_type::symlink:
                throw ReleaseError(inQuotes(path) +
                                   " is a symbolic link; bundles cannot carry links");
            case std::filesystem::file_type::regular:
                entries_.push_back({memberName, path, false});
                return;
            case std::filesystem::file_type::directory:
                // The folder gets an entry of its own, so it is listed even when nothing inside it
                // is.
                entries_.push_back({memberName + "/", path, true});
                walk(path, memberName + "/");
                return;
            default:
                throw ReleaseError(inQuotes(path) + " is neither a regular file nor a folder");
        }
    }

    std::filesystem::path root_;              // for error messages
    std::vector<BundleSourceEntry> entries_;  // in walk order until sorted
};

}  // namespace

std::vector<BundleSourceEntry> collectBundleSource(const std::filesystem::path& sourceDir) {
    std::error_code error;
    if (!std::filesystem::is_directory(sourceDir, error)) {
        throw ReleaseError(
            "source folder " + inQuotes(sourceDir) +
            (std::filesystem::exists(sourceDir, error) ? " is not a folder" : " does not exist"));
    }
    SourceWalker walker(sourceDir);
    walker.walk(sourceDir, "");
    std::vector<BundleSourceEntry> entries = walker.takeEntries();
    // Byte order of the member names: the archive is the same whatever order
    // the file system lists the folder in.
    std::sort(entries.begin(), entries.end(),
              [](const BundleSourceEntry& left, const BundleSourceEntry& right) {
                  // Strings compare as unsigned bytes, so "lib-x.py" comes before "lib/" ('-' is
                  // 0x2D, '/' is 0x2F). A folder still precedes its contents, because its name is
                  // a prefix of theirs.
                  return left.memberName < right.memberName;
              });
    return entries;
}

}  // namespace corvane::release
