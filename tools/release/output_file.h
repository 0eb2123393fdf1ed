// A new file written front to back through a buffer, and synced to disk
// before it counts as written.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <span>
#include <vector>

namespace corvane::release {

class OutputFile {
  public:
    // Creates `path`, which must not exist yet. Throws ReleaseError.
    explicit OutputFile(const std::filesystem::path& path, mode_t mode = 0666);
    // Closes without syncing; an unfinished file is the caller's to remove.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const unsigned char> bytes);
    // Flushes, syncs to disk and closes. Throws ReleaseError.
    void syncAndClose();

  private:
    void flush();
    void writeAll(std::span<const unsigned char> bytes);
    [[noreturn]] void fail(const char* action) const;

    std::filesystem::path path_;          // for error messages
    int descriptor_ = -1;                 // -1 once closed
    std::vector<unsigned char> pending_;  // written but not yet handed to the kernel
};

}  // namespace corvane::release
