"""An answer body that is streamed, never held whole unless a fault needs it."""

from __future__ import annotations

import os
from collections.abc import Iterator
from typing import BinaryIO


class Body:
    """A sequence of parts, each bytes or an open file with a known length
    (read from where the file stands, or from an offset given third)."""

    def __init__(self, parts: list[bytes | tuple[BinaryIO, int] | tuple[BinaryIO, int, int]]) -> None:
        self._parts = parts

    @staticmethod
    def of(data: bytes) -> "Body":
        return Body([data])

    @staticmethod
    def of_file(path: os.PathLike[str] | str) -> "Body":
        """The file's bytes as they are now; its length is fixed here, so a
        file replaced while it is sent cannot make the answer lie."""
        stream = open(path, "rb")
        return Body([(stream, os.fstat(stream.fileno()).st_size)])

    @property
    def length(self) -> int:
        return sum(len(p) if isinstance(p, bytes) else p[1] for p in self._parts)

    def plus(self, data: bytes) -> "Body":
        return Body([*self._parts, data])

    def read_all(self) -> bytes:
        data = b"".join(self.chunks(1 << 20))
        self.close()
        return data

    def chunks(self, size: int) -> Iterator[bytes]:
        for part in self._parts:
            if isinstance(part, bytes):
                for start in range(0, len(part), size):
                    yield part[start : start + size]
                continue
            stream, remaining = part[0], part[1]
            if len(part) == 3:
                stream.seek(part[2])
            while remaining > 0:
                chunk = stream.read(min(size, remaining))
                if not chunk:
                    raise OSError(f"{stream.name} became shorter while it was being sent")
                remaining -= len(chunk)
                yield chunk

    def close(self) -> None:
        # One file may back several parts (the ranges of one answer).
        for stream in {id(p[0]): p[0] for p in self._parts if not isinstance(p, bytes)}.values():
            stream.close()
