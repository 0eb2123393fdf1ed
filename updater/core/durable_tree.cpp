#include "durable_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>

namespace corvane::updater {
namespace {

[[noreturn]] void throwError(int errorNumber, const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errorNumber, std::generic_category()));
}

// Runs `flush` on the open `descriptor` and closes it; `path` names it in
// errors.
template <typename Flush>
void flushAndClose(int descriptor, const std::filesystem::path& path, Flush&& flush) {
    if (flush(descriptor) != 0) {
        const int failure = errno;
        close(descriptor);
        throwError(failure, "cannot flush to the disk", path);
    }
    close(descriptor);
}

// Opens `path` (never through a symbolic link) and flushes it.
template <typename Flush>
void flushOpened(const std::filesystem::path& path, int openFlags, Flush&& flush) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | openFlags);
    if (descriptor < 0) throwError(errno, "cannot open for flushing", path);
    flushAndClose(descriptor, path, flush);
}

int waitForData(int descriptor) {
    return sync_file_range(
        descriptor, 0, 0,
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
}

struct ClosesListing {
    void operator()(DIR* listing) const { closedir(listing); }
};

// Waits for the data of every regular file below the open directory
// `directory`, which it closes (`path` names it in errors). A plain walk
// of descriptors: it makes no system call but the walk's own, so a test
// that fails one call of an install at a time meets only these.
void waitForDataBelow(int directory, const std::filesystem::path& path) {
    const std::unique_ptr<DIR, ClosesListing> listing(fdopendir(directory));
    if (!listing) {
        const int failure = errno;
        close(directory);
        throwError(failure, "cannot list for flushing", path);
    }
    const int listed = dirfd(listing.get());
    errno = 0;
    while (const dirent* entry = readdir(listing.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::filesystem::path entryPath = path / name;
        struct stat status {};
        if (fstatat(listed, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            throwError(errno, "cannot inspect for flushing", entryPath);
        }
        if (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode)) {
            const int flags = S_ISDIR(status.st_mode) ? O_DIRECTORY : 0;
            const int opened =
                openat(listed, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
            if (opened < 0) throwError(errno, "cannot open for flushing", entryPath);
            if (S_ISDIR(status.st_mode)) {
                waitForDataBelow(opened, entryPath);
            } else {
                flushAndClose(opened, entryPath, waitForData);
            }
        }
        errno = 0;
    }
    if (errno != 0) throwError(errno, "cannot list for flushing", path);
}

}  // namespace

void startWriteBack(int descriptor, const std::filesystem::path& file) {
    if (sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) {
        throwError(errno, "cannot start writing to the disk", file);
    }
}

void waitForTreeData(const std::filesystem::path& root) {
    const int directory = open(root.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (directory < 0) throwError(errno, "cannot open for flushing", root);
    waitForDataBelow(directory, root);
}

void flushFile(const std::filesystem::path& file) { flushOpened(file, 0, fsync); }

void flushDirectory(const std::filesystem::path& folder) {
    flushOpened(folder, O_DIRECTORY, fsync);
}

}  // namespace corvane::updater
