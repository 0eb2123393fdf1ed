// Compares a member's content, as it streams out of the archive, with the
// bytes of the file that should hold the same content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>

#include "open_file.h"
#include "zip_member_reader.h"

namespace corvane::updater {

class FileContentComparison final : public MemberContentSink {
  public:
    enum class Outcome { Same, Different, Unreadable };

    // `readBuffer` holds the file's bytes while they are compared; it is
    // the caller's, so one buffer serves a whole thread. `expectedSize` is
    // the most content the member can produce. The file is opened here; a
    // failure is kept for finish(), never thrown.
    FileContentComparison(const std::filesystem::path& path, std::span<std::byte> readBuffer,
                          std::uint64_t expectedSize);

    void consume(std::span<const std::byte> piece) override;

    // The verdict once the member's content has ended.
    Outcome finish();
    // Why the file could not be read, when finish() said Unreadable.
    std::exception_ptr readFailure() const { return readFailure_; }

  private:
    void refill();
    std::size_t readAtMost(std::size_t count);

    const std::filesystem::path& path_;  // the file compared
    std::span<std::byte> readBuffer_;    // file bytes read ahead of the content
    std::optional<OpenFile> file_;       // absent when it could not be opened
    std::uint64_t expectedSize_;         // the most content the member can produce
    std::uint64_t readSoFar_ = 0;        // bytes read from the file
    std::size_t bufferedStart_ = 0;      // first unmatched byte in readBuffer_
    std::size_t bufferedEnd_ = 0;        // end of the bytes read into readBuffer_
    bool endOfFileSeen_ = false;         // a read returned less than asked
    std::optional<Outcome> outcome_;     // decided early on a difference or a failure
    std::exception_ptr readFailure_;     // the open or read failure
};

}  // namespace corvane::updater
