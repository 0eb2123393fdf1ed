/*
 * Creates a new file and writes it through a memory buffer. write gathers small pieces in
 * pending_, flush passes them to the kernel, and syncAndClose must come last: the destructor only
 * closes the descriptor, so bytes still pending at that point are lost.
 */
#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

namespace {

constexpr std::size_t kBufferCapacity = 1 << 16;

}  // namespace

OutputFile::OutputFile(const std::filesystem::path& path, mode_t mode) : path_(path) {
    descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (descriptor_ < 0) {
        fail("create");
    }
    pending_.reserve(kBufferCapacity);
}

OutputFile::~OutputFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

void OutputFile::write(std::span<const unsigned char> bytes) {
    if (pending_.size() + bytes.size() > kBufferCapacity) {
        flush();
    }
    // pending_ is empty whenever this branch is taken, since any pending bytes would have pushed
    // the sum over the capacity and been flushed above. Large blocks can thus skip the buffer
    // without overtaking earlier bytes.
    if (bytes.size() >= kBufferCapacity) {
        writeAll(bytes);
    } else {
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    }
}

void OutputFile::flush() {
    writeAll(pending_);
    pending_.clear();
}

void OutputFile::writeAll(std::span<const unsigned char> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail("write");
        }
        done += static_cast<std::size_t>(count);
    }
}

void OutputFile::syncAndClose() {
    flush();
    if (::fsync(descriptor_) != 0) {
        fail("sync");
    }
    const int descriptor = descriptor_;
    // Cleared before close, so that the destructor does not close the same descriptor again when
    // fail throws.
    descriptor_ = -1;
    if (::close(descriptor) != 0) {
        fail("close");
    }
}

// Reads errno, so it must be called directly after the failed system call.
void OutputFile::fail(const char* action) const {
    throw ReleaseError(std::string("cannot ") + action + " " + inQuotes(path_) + ": " +
                       systemErrorText(errno));
}

}  // namespace corvane::release
