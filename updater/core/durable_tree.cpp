#include "durable_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvane::updater {
namespace {

[[noreturn]] void throwLastError(const char* what, const std::filesystem::path& path) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(errno, std::generic_category()));
}

void flushWith(int (*flush)(int), const std::filesystem::path& directory) {
    const int descriptor = open(directory.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_DIRECTORY);
    if (descriptor < 0) throwLastError("cannot open for flushing", directory);
    if (flush(descriptor) != 0) {
        const int failure = errno;
        close(descriptor);
        errno = failure;
        throwLastError("cannot flush to the disk", directory);
    }
    close(descriptor);
}

}  // namespace

void flushTree(const std::filesystem::path& root) { flushWith(syncfs, root); }

void flushDirectory(const std::filesystem::path& folder) { flushWith(fsync, folder); }

}  // namespace corvane::updater
