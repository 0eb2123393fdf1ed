#include "durable_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

namespace corvane::updater {
namespace {

[[noreturn]] void throwLastError(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errno, std::generic_category()));
}

void flushEntry(const std::filesystem::path& path, bool isDirectory) {
    const int descriptor =
        open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (isDirectory ? O_DIRECTORY : 0));
    if (descriptor < 0) throwLastError("cannot open for flushing", path);
    if (fsync(descriptor) != 0) {
        const int failure = errno;
        close(descriptor);
        errno = failure;
        throwLastError("cannot flush to the disk", path);
    }
    close(descriptor);
}

}  // namespace

void flushTree(const std::filesystem::path& root) {
    // Directories last, so that each is flushed after the entries made in it.
    std::vector<std::filesystem::path> directories;
    for (std::filesystem::recursive_directory_iterator entries(root), end; entries != end;
         ++entries) {
        const std::filesystem::file_status status = entries->symlink_status();
        if (std::filesystem::is_regular_file(status)) {
            flushEntry(entries->path(), false);
        } else if (std::filesystem::is_directory(status)) {
            directories.push_back(entries->path());
        }
    }
    for (auto directory = directories.rbegin(); directory != directories.rend(); ++directory)
        flushEntry(*directory, true);
    flushEntry(root, true);
}

void flushDirectory(const std::filesystem::path& folder) { flushEntry(folder, true); }

}  // namespace corvane::updater
