/*
 * Opens a file on construction and closes it on destruction. A failed open throws out of the
 * constructor, so the destructor never meets a negative descriptor.
 */
#include "open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace corvane::updater {

// O_CLOEXEC keeps the descriptor from leaking into programs started by exec.
OpenFile::OpenFile(const std::filesystem::path& path, bool refuseSymbolicLink)
    : descriptor_(
          open(path.c_str(), O_RDONLY | O_CLOEXEC | (refuseSymbolicLink ? O_NOFOLLOW : 0))) {
    if (descriptor_ < 0) {
        throw std::filesystem::filesystem_error("cannot open file", path,
                                                std::error_code(errno, std::generic_category()));
    }
}

OpenFile::~OpenFile() { close(descriptor_); }

}  // namespace corvane::updater
