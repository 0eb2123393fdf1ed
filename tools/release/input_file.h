// A regular file opened for reading in chunks. Opening refuses anything but
// a regular file (a FIFO in a source folder would otherwise block the tool).
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace corvane::release {

class InputFile {
  public:
    enum class Links { Follow, Refuse };

    // Throws ReleaseError naming `path` when it cannot be opened, is a
    // symbolic link while `links` is Refuse, or is not a regular file.
    explicit InputFile(const std::filesystem::path& path, Links links = Links::Follow);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Size when the file was opened.
    std::uint64_t size() const { return size_; }

    // Fills as much of `buffer` as the file still holds; 0 at the end.
    std::size_t read(std::span<unsigned char> buffer);

  private:
    std::filesystem::path path_;  // for error messages
    int descriptor_ = -1;         // open, read-only
    std::uint64_t size_ = 0;      // from fstat at open time
};

}  // namespace corvane::release
