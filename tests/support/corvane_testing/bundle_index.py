"""Reading and writing the bundle index that tavo_release pack writes
beside each archive (its format: updater/core/chunk_index.h), so that tests
can craft indexes that lie."""

from __future__ import annotations

import struct
from dataclasses import dataclass, replace

MAGIC = b"TAVOIDX1"
HASH_BYTES = 16


@dataclass(frozen=True)
class Piece:
    length: int
    central: bool
    hash: bytes
    header_offset: int = 0


@dataclass(frozen=True)
class BundleIndex:
    archive_size: int
    archive_sha256: bytes
    pieces: tuple[Piece, ...]

    def with_piece(self, position: int, **changes: object) -> "BundleIndex":
        pieces = list(self.pieces)
        pieces[position] = replace(pieces[position], **changes)
        return replace(self, pieces=tuple(pieces))


def read_index(data: bytes) -> BundleIndex:
    if data[:8] != MAGIC:
        raise ValueError("not a bundle index")
    size, = struct.unpack_from("<Q", data, 8)
    digest = data[16:48]
    count, = struct.unpack_from("<Q", data, 48)
    at, pieces = 56, []
    for _ in range(count):
        value, shift = 0, 0
        while True:
            byte = data[at]
            at += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                break
        piece_hash = data[at:at + HASH_BYTES]
        at += HASH_BYTES
        header_offset = 0
        if value & 1:
            header_offset, = struct.unpack_from("<I", data, at)
            at += 4
        pieces.append(Piece(value >> 1, bool(value & 1), piece_hash, header_offset))
    if at != len(data):
        raise ValueError("bytes after the last piece")
    return BundleIndex(size, digest, tuple(pieces))


def write_index(index: BundleIndex) -> bytes:
    out = bytearray(MAGIC + struct.pack("<Q", index.archive_size) + index.archive_sha256 +
                    struct.pack("<Q", len(index.pieces)))
    for piece in index.pieces:
        value = piece.length << 1 | int(piece.central)
        while value >= 0x80:
            out.append(value & 0x7F | 0x80)
            value >>= 7
        out.append(value)
        out += piece.hash
        if piece.central:
            out += struct.pack("<I", piece.header_offset)
    return bytes(out)
