// Which bytes of a new archive an updater takes from the archives it holds
// and which it must download: the pieces of the new archive's index
// (chunk_index.h) matched by hash against the pieces of local archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "archive_chunks.h"

namespace corvane::updater {

// A plan that would download more of the archive than this share is given
// up for the full download, which costs one request instead of hundreds.
inline constexpr double kLargestDifferentialShare = 0.75;

// `length` bytes copied from local archive `source`, at `from`, to `to`.
struct LocalCopy {
    std::size_t source = 0;
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t length = 0;
};

// A central directory entry taken from a local archive holds its old local
// header offset; the new one is written over it.
struct HeaderOffsetPatch {
    std::uint64_t at = 0;  // the field's first byte in the new archive
    std::uint32_t value = 0;
};

// Bytes `first` to `first + length - 1` of the new archive.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;

    bool operator==(const ByteRange&) const = default;
};

struct AssemblyPlan {
    std::vector<LocalCopy> copies;           // adjacent pieces of one source merged
    std::vector<HeaderOffsetPatch> patches;  // after the copies
    std::vector<ByteRange> downloads;        // adjacent missing pieces merged, in order
    std::uint64_t downloadBytes = 0;
};

// Every piece of `wanted` that one of `local` holds with the same length,
// kind and hash is copied from the first archive that holds it; the rest is
// downloaded.
AssemblyPlan planAssembly(const ChunkedArchive& wanted, std::span<const ChunkedArchive> local);

// Writes the plan's copies and patches into `target` (open for writing) from
// the archives at `sources` (in the order `local` had). Throws
// std::filesystem::filesystem_error when a file cannot be read or written.
void copyLocalPieces(const AssemblyPlan& plan, std::span<const std::filesystem::path> sources,
                     int target, const std::filesystem::path& targetPath);

}  // namespace corvane::updater
