#include "whole_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "bundle_integrity.h"
#include "open_file.h"

namespace corvane::updater {
namespace {

// Reads `path` to its end into a buffer that `Grow` resizes; returns the
// size read. The size from stat is only a hint (files of /proc report 0),
// and one spare byte lets the end show without growing the buffer.
template <typename Grow>
std::size_t readToEnd(const std::filesystem::path& path, Grow&& grow) {
    const OpenFile file(path);
    struct stat status {};
    const bool sized = fstat(file.descriptor(), &status) == 0 && status.st_size > 0;
    std::size_t capacity = sized ? static_cast<std::size_t>(status.st_size) + 1 : 64 * 1024;
    std::byte* buffer = grow(capacity, 0);
    std::size_t filled = 0;
    for (;;) {
        if (filled == capacity) {
            capacity *= 2;
            buffer = grow(capacity, filled);
        }
        const ssize_t count = read(file.descriptor(), buffer + filled, capacity - filled);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw std::filesystem::filesystem_error(
                "cannot read file", path, std::error_code(errno, std::generic_category()));
        }
        if (count == 0) return filled;
        filled += static_cast<std::size_t>(count);
    }
}

}  // namespace

WholeFile::WholeFile(const std::filesystem::path& path) {
    size_ = readToEnd(path, [this](std::size_t capacity, std::size_t kept) {
        std::unique_ptr<std::byte[]> larger(new std::byte[capacity]);
        if (kept != 0) std::memcpy(larger.get(), data_.get(), kept);
        data_ = std::move(larger);
        return data_.get();
    });
}

std::vector<std::byte> readWholeFile(const std::filesystem::path& path) {
    std::vector<std::byte> content;
    content.resize(readToEnd(path, [&content](std::size_t capacity, std::size_t) {
        content.resize(capacity);
        return content.data();
    }));
    return content;
}

}  // namespace corvane::updater
