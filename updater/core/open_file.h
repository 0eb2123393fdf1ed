// A file opened for reading, closed when the object goes.
#pragma once

#include <filesystem>

namespace corvane::updater {

class OpenFile {
  public:
    // Throws std::filesystem::filesystem_error with the errno. With
    // `refuseSymbolicLink`, a path whose last component is a link fails
    // (ELOOP) instead of being followed.
    explicit OpenFile(const std::filesystem::path& path, bool refuseSymbolicLink = false);
    ~OpenFile();
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int descriptor() const { return descriptor_; }

  private:
    int descriptor_;  // open for reading
};

}  // namespace corvane::updater
