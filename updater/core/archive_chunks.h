// An archive cut at its own member boundaries, each piece with a strong
// hash: what a bundle's index lists, and what an updater computes for the
// archives it already holds to find the pieces a new bundle shares with
// them.
//
// The pieces are the spans between the archive's structural boundaries:
// each member's local header with its data, each central directory entry,
// and whatever else lies between (the end records). A member that did not
// change keeps its bytes from one reproducible archive to the next; its
// central directory entry keeps them too, except for the offset of its local
// header, which moves whenever an earlier member changes size. That offset
// is therefore left out of a central entry's hash and carried beside it, so
// a shifted entry is still found locally and only those four bytes differ.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::updater {

// Bytes of SHA-256 kept per piece. A false match can only make the
// assembled archive fail its signed digest (and the install then downloads
// the whole bundle), so 128 bits are ample; the full 256 would double the
// index, which counts against every update it saves.
inline constexpr std::size_t kChunkHashBytes = 16;
using ChunkHash = std::array<unsigned char, kChunkHashBytes>;

// Where a central directory entry keeps its local header's offset.
inline constexpr std::size_t kCentralHeaderOffsetField = 42;
// The fixed part of a central directory entry.
inline constexpr std::size_t kCentralEntryFixedBytes = 46;

struct ArchiveChunk {
    std::uint64_t offset = 0;  // first byte in the archive
    std::uint64_t length = 0;  // never 0
    // A central directory entry, hashed with its header offset field zeroed.
    bool centralEntry = false;
    std::uint32_t headerOffset = 0;  // that field's value (central entries only)
    ChunkHash hash{};

    bool operator==(const ArchiveChunk&) const = default;
};

struct ChunkedArchive {
    std::uint64_t size = 0;
    std::string sha256Hex;             // of the whole archive, lowercase
    std::vector<ArchiveChunk> chunks;  // in archive order, covering it whole

    bool operator==(const ChunkedArchive&) const = default;
};

// Reads the archive at `path` once: its pieces, their hashes and the whole
// file's SHA-256. Throws ArchiveError (BadZipFile) when its end record or
// central directory cannot be found or is inconsistent, and
// std::filesystem::filesystem_error when it cannot be read.
ChunkedArchive chunkArchive(const std::filesystem::path& path);

// The hash a piece with these bytes gets (a central entry's with its header
// offset field zeroed).
ChunkHash chunkHash(const unsigned char* bytes, std::size_t length, bool centralEntry);

}  // namespace corvane::updater
