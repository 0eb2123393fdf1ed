/*
 * Opens a path read-only, accepts it only when it is a regular file, and hands out its bytes front
 * to back. The constructor inspects the descriptor it has opened, not the path, so the type and
 * size belong to the same file that read later draws from.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "quoted_text.h"
#include "release_error.h"

namespace corvane::release {

InputFile::InputFile(const std::filesystem::path& path, Links links) : path_(path) {
    // O_NONBLOCK keeps open() from waiting for a writer when the path is a
    // FIFO; the type check below then refuses it. Regular files ignore it.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    if (links == Links::Refuse) {
        flags |= O_NOFOLLOW;
    }
    descriptor_ = ::open(path.c_str(), flags);
    if (descriptor_ < 0) {
        const int error = errno;
        if (error == ELOOP && links == Links::Refuse) {
            throw ReleaseError(inQuotes(path) + " is a symbolic link");
        }
        throw ReleaseError("cannot open " + inQuotes(path) + ": " + systemErrorText(error));
    }
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        // close may change errno, so the cause is saved first. A constructor that throws never
        // reaches the destructor, hence the explicit close on each failure after open.
        const int error = errno;
        ::close(descriptor_);
        throw ReleaseError("cannot inspect " + inQuotes(path) + ": " + systemErrorText(error));
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(descriptor_);
        throw ReleaseError(inQuotes(path) + " is not a regular file");
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

InputFile::~InputFile() { ::close(descriptor_); }

std::size_t InputFile::read(std::span<unsigned char> buffer) {
    std::size_t filled = 0;
    // One system call may deliver less than was asked, so the loop runs until the buffer is full
    // or count is 0. A result shorter than the buffer therefore means end of file.
    while (filled < buffer.size()) {
        const ssize_t count = ::read(descriptor_, buffer.data() + filled, buffer.size() - filled);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ReleaseError("cannot read " + inQuotes(path_) + ": " + systemErrorText(errno));
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<std::size_t>(count);
    }
    return filled;
}

}  // namespace corvane::release
