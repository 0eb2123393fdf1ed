#include "staged_output_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

namespace fs = std::filesystem;

fs::path resolveTarget(const fs::path& target) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(fs::absolute(target, error), error);
    if (error) {
        throw ReleaseError("cannot resolve output folder " + inQuotes(target) + ": " +
                           error.message());
    }
    // "out/" names the folder "out".
    while (!resolved.has_filename() && resolved != resolved.root_path()) {
        resolved = resolved.parent_path();
    }
    if (resolved == resolved.root_path()) {
        throw ReleaseError("output folder " + inQuotes(target) +
                           " must name a folder below the root");
    }
    return resolved;
}

mode_t currentUmask() {
    // umask can only be read by setting it; the tool runs on one thread.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Flushes a folder's entries to disk so a completed rename survives a crash.
void syncFolder(const fs::path& folder) {
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

}  // namespace

StagedOutputDirectory::StagedOutputDirectory(const fs::path& target)
    : target_(resolveTarget(target)) {
    std::error_code error;
    // symlink_status: after resolving, a link left at the end dangles, and a
    // rename would silently replace it.
    const fs::file_status status = fs::symlink_status(target_, error);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            throw ReleaseError("output folder " + inQuotes(target) + " exists and is not a folder");
        }
        if (!fs::is_empty(target_, error) || error) {
            throw ReleaseError("output folder " + inQuotes(target) + " is not empty");
        }
        struct stat targetStatus {};
        targetMode_ =
            ::stat(target_.c_str(), &targetStatus) == 0 ? (targetStatus.st_mode & 07777) : 0755;
    } else {
        targetMode_ = 0777 & ~currentUmask();
    }

    const fs::path parent = target_.parent_path();
    try {
        std::vector<fs::path> missing;
        for (fs::path folder = parent; !fs::exists(fs::symlink_status(folder, error));
             folder = folder.parent_path()) {
            missing.push_back(folder);
        }
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            if (::mkdir(folder->c_str(), 0777) != 0) {
                throw ReleaseError("cannot create folder " + inQuotes(*folder) + ": " +
                                   systemErrorText(errno));
            }
            createdParents_.push_back(*folder);
        }
        std::string pattern =
            (parent / ("." + target_.filename().native() + ".tavo_release-XXXXXX")).native();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw ReleaseError("cannot write next to output folder " + inQuotes(target) + ": " +
                               systemErrorText(errno));
        }
        staging_ = pattern;
    } catch (...) {
        discard();
        throw;
    }
}

StagedOutputDirectory::~StagedOutputDirectory() {
    if (!committed_) {
        discard();
    }
}

void StagedOutputDirectory::discard() {
    // Best effort while another failure is being reported: what cannot be
    // removed here cannot be removed by anything the tool could do instead.
    std::error_code ignored;
    if (!staging_.empty()) {
        fs::remove_all(staging_, ignored);
    }
    // Innermost first; a parent that someone else filled meanwhile stays.
    for (auto folder = createdParents_.rbegin(); folder != createdParents_.rend(); ++folder) {
        ::rmdir(folder->c_str());
    }
}

void StagedOutputDirectory::commit() {
    syncFolder(staging_);
    if (::chmod(staging_.c_str(), targetMode_) != 0) {
        throw ReleaseError("cannot set permissions of " + inQuotes(staging_) + ": " +
                           systemErrorText(errno));
    }
    // Replaces a target that is an empty folder in the same step.
    if (::rename(staging_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        if (error == ENOTEMPTY || error == EEXIST) {
            throw ReleaseError("output folder " + inQuotes(target_) +
                               " was filled while the release was being made");
        }
        throw ReleaseError("cannot move the release into " + inQuotes(target_) + ": " +
                           systemErrorText(error));
    }
    committed_ = true;
    // The release is complete and in place; syncing the parent only makes
    // the rename durable across a power cut, so its failure is not reported.
    syncFolder(target_.parent_path());
}

}  // namespace corvane::release
