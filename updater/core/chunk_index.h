// The index published beside a bundle ("bundle.index"): the archive's size,
// its SHA-256 and its pieces (archive_chunks.h), in a compact binary form
// since the index is downloaded with every differential update.
//
//   "TAVOIDX1"                       8 bytes
//   archive size                     unsigned 64-bit, little-endian
//   archive SHA-256                  32 bytes
//   piece count                      unsigned 64-bit, little-endian
//   per piece, in archive order:
//     length * 2 + central           unsigned LEB128 (central: 1 for a
//                                    central directory entry, else 0)
//     hash                           kChunkHashBytes bytes
//     header offset                  unsigned 32-bit, little-endian, central
//                                    entries only
//
// Nothing in it is trusted: an updater uses it only to choose which bytes to
// take from its own archives and which to ask for, and the archive it
// assembles must still have the signed SHA-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "archive_chunks.h"

namespace corvane::updater {

class ChunkIndexError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<std::byte> encodeChunkIndex(const ChunkedArchive& archive);

// The index's content, with every piece's offset. Throws ChunkIndexError
// for anything but an index that covers exactly `size` bytes with pieces of
// at least one byte (a central entry of at least its fixed size), and
// nothing after the last piece.
ChunkedArchive decodeChunkIndex(std::span<const std::byte> bytes);

}  // namespace corvane::updater
