#include "file_content_comparison.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvane::updater {

FileContentComparison::FileContentComparison(const std::filesystem::path& path,
                                             std::span<std::byte> readBuffer,
                                             std::uint64_t expectedSize)
    : path_(path), readBuffer_(readBuffer), expectedSize_(expectedSize) {
    try {
        // The walk saw a regular file here; a link put in its place since
        // then is refused rather than followed.
        file_.emplace(path, true);
    } catch (const std::filesystem::filesystem_error&) {
        readFailure_ = std::current_exception();
        outcome_ = Outcome::Unreadable;
    }
}

std::size_t FileContentComparison::readAtMost(std::size_t count) {
    for (;;) {
        const ssize_t got = read(file_->descriptor(), readBuffer_.data(), count);
        if (got >= 0) {
            // On a regular file a short read means its end: no stat call is
            // needed to learn the size.
            endOfFileSeen_ = static_cast<std::size_t>(got) < count;
            readSoFar_ += static_cast<std::size_t>(got);
            return static_cast<std::size_t>(got);
        }
        if (errno == EINTR) continue;
        readFailure_ = std::make_exception_ptr(std::filesystem::filesystem_error(
            "cannot read file", path_, std::error_code(errno, std::generic_category())));
        outcome_ = Outcome::Unreadable;
        return 0;
    }
}

// Reads at most one byte past the content the member can produce, so a
// file of the right size shows its end in the same read.
void FileContentComparison::refill() {
    const std::uint64_t stillNeeded = expectedSize_ - std::min(expectedSize_, readSoFar_);
    const std::uint64_t wanted = std::min<std::uint64_t>(readBuffer_.size(), stillNeeded + 1);
    bufferedStart_ = 0;
    bufferedEnd_ = endOfFileSeen_ ? 0 : readAtMost(static_cast<std::size_t>(wanted));
}

void FileContentComparison::consume(std::span<const std::byte> piece) {
    while (!outcome_ && !piece.empty()) {
        if (bufferedStart_ == bufferedEnd_) {
            refill();
            if (outcome_) return;
            if (bufferedEnd_ == 0) {
                outcome_ = Outcome::Different;  // the file ends before the content
                return;
            }
        }
        const std::size_t count = std::min(piece.size(), bufferedEnd_ - bufferedStart_);
        if (std::memcmp(readBuffer_.data() + bufferedStart_, piece.data(), count) != 0) {
            outcome_ = Outcome::Different;
            return;
        }
        bufferedStart_ += count;
        piece = piece.subspan(count);
    }
}

FileContentComparison::Outcome FileContentComparison::finish() {
    if (outcome_) return *outcome_;
    // Bytes left over, or any byte after the content, make the file longer.
    if (bufferedStart_ != bufferedEnd_) return *(outcome_ = Outcome::Different);
    if (!endOfFileSeen_) {
        refill();
        if (outcome_) return *outcome_;
        if (bufferedEnd_ != 0) return *(outcome_ = Outcome::Different);
    }
    return *(outcome_ = Outcome::Same);
}

}  // namespace corvane::updater
