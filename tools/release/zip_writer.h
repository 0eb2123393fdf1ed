// Writes a ZIP archive front to back on disk: raw-deflate members, sizes and
// CRC-32 completed in each local header once the data is written, a central
// directory, and ZIP64 fields and end records wherever a size, an offset or
// the member count does not fit the classic fields. Every member carries the
// same fixed time stamp and Unix mode, so equal input gives equal bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "output_file.h"

namespace corvane::release {

// Where the classic 32-bit and 16-bit fields end. Production uses the
// format's own limits; tests lower them to reach the ZIP64 paths with small
// archives.
struct ZipLimits {
    // Sizes and offsets above this go into ZIP64 fields (0xFFFFFFFF itself
    // is the classic field's "see ZIP64" marker).
    std::uint64_t largestClassicValue = 0xFFFFFFFE;
    // Member counts above this need the ZIP64 end records (0xFFFF marks it).
    std::uint64_t largestClassicCount = 0xFFFE;
};

class ZipWriter {
  public:
    // Creates the archive file, which must not exist yet.
    explicit ZipWriter(const std::filesystem::path& archivePath, ZipLimits limits = {});

    // `name` ends in "/".
    void addDirectory(std::string_view name);
    // Streams the regular file `source` (symbolic links refused) into the
    // archive in chunks; the file is never held in memory whole.
    void addFile(std::string_view name, const std::filesystem::path& source);
    void addBytes(std::string_view name, std::span<const unsigned char> content);

    // Writes the central directory and end records, syncs and closes the
    // file. An archive that is never finished is unusable; the caller
    // removes it.
    void finish();

  private:
    // One member as the central directory describes it.
    struct Entry {
        std::string name;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint16_t versionNeeded = 0;
        std::uint32_t crc32 = 0;
        std::uint64_t compressedSize = 0;
        std::uint64_t uncompressedSize = 0;
        std::uint64_t localHeaderOffset = 0;
        std::uint32_t externalAttributes = 0;
    };
    // Fills the buffer with the next bytes of a member's content; 0 at its end.
    using ChunkSource = std::function<std::size_t(std::span<unsigned char>)>;

    void checkNewName(std::string_view name, bool directory);
    std::uint64_t addDeflated(std::string_view name, std::uint64_t declaredSize,
                              const ChunkSource& source);
    void writeLocalHeader(const Entry& entry, bool sizesInZip64);
    void writeCentralHeader(const Entry& entry);
    void writeEndRecords(std::uint64_t directoryOffset, std::uint64_t directorySize);
    bool exceeds(std::uint64_t value) const { return value > limits_.largestClassicValue; }

    ZipLimits limits_;                       // when to switch to ZIP64
    OutputFile file_;                        // the archive being written
    std::vector<Entry> entries_;             // in archive order
    std::unordered_set<std::string> names_;  // refuses a second member of the same name
};

}  // namespace corvane::release
