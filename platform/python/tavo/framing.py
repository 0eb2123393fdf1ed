"""Length-prefixed framing of packets on the developer-mode socket."""

from __future__ import annotations

import asyncio
import struct

from .protocol import ProtocolError

MAX_FRAME_LENGTH = 16 * 1024 * 1024
_HEADER = struct.Struct(">I")


def frame(packet: bytes) -> bytes:
    if not 1 <= len(packet) <= MAX_FRAME_LENGTH:
        raise ValueError(f"a packet must hold 1 to {MAX_FRAME_LENGTH} bytes, this one holds {len(packet)}")
    return _HEADER.pack(len(packet)) + packet


async def read_frame(reader: asyncio.StreamReader) -> bytes | None:
    """The next packet, or None when the peer closed the connection between frames.

    A bad length raises ProtocolError: the stream cannot be resynchronised after it.
    A connection that ends inside a frame raises asyncio.IncompleteReadError.
    """
    try:
        header = await reader.readexactly(_HEADER.size)
    except asyncio.IncompleteReadError as error:
        if not error.partial:
            return None
        raise
    (length,) = _HEADER.unpack(header)
    if not 1 <= length <= MAX_FRAME_LENGTH:
        raise ProtocolError(f"frame length {length} is outside 1..{MAX_FRAME_LENGTH}")
    return await reader.readexactly(length)
