// A file's whole content in memory, in a buffer that is not zero-filled
// first: for a large archive copy, writing every byte twice is waste.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

namespace corvane::updater {

class WholeFile {
  public:
    // Reads the file to its end. Throws std::filesystem::filesystem_error
    // (with the errno) when it cannot be opened or read.
    explicit WholeFile(const std::filesystem::path& path);

    std::span<const std::byte> bytes() const { return {data_.get(), size_}; }

  private:
    std::unique_ptr<std::byte[]> data_;  // the content, and possibly unused room after it
    std::size_t size_ = 0;               // bytes of content
};

}  // namespace corvane::updater
