#include "file_content_comparison.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavo::updater {

FileContentComparison::FileContentComparison(const std::filesystem::path& path, std::span<std::byte> readBuffer)
    : path_(path), readBuffer_(readBuffer) {
    try {
        // The walk saw a regular file here; a link put in its place since
        // then is refused rather than followed.
        file_.emplace(path, true);
    } catch (const std::filesystem::filesystem_error&) {
        readFailure_ = std::current_exception();
        outcome_ = Outcome::Unreadable;
        return;
    }
    struct stat status {};
    if (fstat(file_->descriptor(), &status) != 0) {
        markUnreadable();
        return;
    }
    fileSize_ = static_cast<std::uint64_t>(status.st_size);
}

void FileContentComparison::markUnreadable() {
    readFailure_ = std::make_exception_ptr(std::filesystem::filesystem_error(
        "cannot read file", path_, std::error_code(errno, std::generic_category())));
    outcome_ = Outcome::Unreadable;
}

std::size_t FileContentComparison::readUpTo(std::size_t count) {
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = read(file_->descriptor(), readBuffer_.data() + filled, count - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            markUnreadable();
            return filled;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return filled;
}

void FileContentComparison::consume(std::span<const std::byte> piece) {
    while (!outcome_ && !piece.empty()) {
        const std::size_t count = std::min(piece.size(), readBuffer_.size());
        if (compared_ + count > fileSize_) {
            outcome_ = Outcome::Different;
            return;
        }
        const std::size_t got = readUpTo(count);
        if (outcome_) return;
        if (got != count || std::memcmp(readBuffer_.data(), piece.data(), count) != 0) {
            outcome_ = Outcome::Different;
            return;
        }
        compared_ += count;
        piece = piece.subspan(count);
    }
}

FileContentComparison::Outcome FileContentComparison::finish() {
    if (!outcome_) outcome_ = compared_ == fileSize_ ? Outcome::Same : Outcome::Different;
    return *outcome_;
}

}  // namespace tavo::updater
