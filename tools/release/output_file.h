// A new file written front to back through a buffer, with the few in-place
// rewrites that a ZIP writer needs to complete headers once sizes are known.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
    // Replaces bytes already written at `offset`.
    void overwriteAt(std::uint64_t offset, std::span<const unsigned char> bytes);
    // Bytes written so far: the offset of the next write.
    std::uint64_t position() const { return position_; }
    // Flushes, syncs to disk and closes. Throws ReleaseError.
    void syncAndClose();

  private:
    void flush();
    void writeAll(std::span<const unsigned char> bytes);
    [[noreturn]] void fail(const char* action) const;

    std::filesystem::path path_;          // for error messages
    int descriptor_ = -1;                 // -1 once closed
    std::uint64_t position_ = 0;          // logical end of the file
    std::vector<unsigned char> pending_;  // written but not yet handed to the kernel
};

}  // namespace corvane::release
