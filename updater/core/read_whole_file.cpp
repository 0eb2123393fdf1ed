#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "bundle_integrity.h"
#include "open_file.h"

namespace tavo::updater {

std::vector<std::byte> readWholeFile(const std::filesystem::path& path) {
    const OpenFile file(path);
    // The size from stat is only a hint (files of /proc report 0); the file
    // is read until its end. One spare byte lets the end show without
    // growing the buffer.
    struct stat status {};
    const bool sized = fstat(file.descriptor(), &status) == 0 && status.st_size > 0;
    std::vector<std::byte> content(sized ? static_cast<std::size_t>(status.st_size) + 1
                                         : 64 * 1024);
    std::size_t filled = 0;
    for (;;) {
        if (filled == content.size()) content.resize(2 * content.size());
        const ssize_t count =
            read(file.descriptor(), content.data() + filled, content.size() - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw std::filesystem::filesystem_error(
                "cannot read file", path, std::error_code(errno, std::generic_category()));
        }
        if (count == 0) break;
        filled += static_cast<std::size_t>(count);
    }
    content.resize(filled);
    return content;
}

}  // namespace tavo::updater
