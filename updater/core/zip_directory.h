// The central directory of a ZIP archive held in memory, read the way
// Python's zipfile.ZipFile reads it when opened on the same bytes: the same
// end-record search, ZIP64 records, correction for data prepended to the
// archive, and the same faults for the same damage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive_bytes.h"

namespace corvane::updater {

// One member as its central directory entry describes it.
struct ZipEntry {
    std::string storedName;  // the whole decoded name, as UTF-8
    std::string name;        // storedName up to its first NUL
    std::uint16_t flagBits = 0;
    std::uint16_t compressionMethod = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t externalAttributes = 0;  // the Unix mode sits in the upper 16 bits
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    ArchivePosition localHeaderOffset = 0;  // corrected for prepended data
    ArchivePosition nextHeaderOffset = 0;   // where the next member (or the directory) begins

    bool isDirectory() const { return !name.empty() && name.back() == '/'; }
};

// Every entry of the central directory, in directory order. Throws
// ArchiveError for anything zipfile refuses while opening the archive.
std::vector<ZipEntry> readZipDirectory(ArchiveBytes archive);

}  // namespace corvane::updater
