"""HTTP range requests of a file (RFC 9110, section 14): what a bundle
answer is when the client asks for parts of it, as nginx answers them, so
that updates which download only what changed work against the service
itself as they do behind nginx.

Only "bytes" ranges are understood. A Range header that does not parse is
ignored (the whole file, 200); one whose ranges all lie past the end is 416;
one range is 206 with Content-Range; several are 206 multipart/byteranges.
Overlapping or adjacent ranges are sent as asked, not merged.
"""

from __future__ import annotations

import os
import re
import secrets
from dataclasses import dataclass, field

from .body import Body

_RANGE_SPEC = re.compile(r"\s*(\d*)\s*-\s*(\d*)\s*")
# More ranges than this in one request are not answered as ranges: a
# client asking for thousands of tiny pieces only costs the server.
LARGEST_RANGE_COUNT = 1024


@dataclass
class FileAnswer:
    status: int
    content_type: str
    body: Body
    headers: list[tuple[str, str]] = field(default_factory=list)


def parse_ranges(header: str, size: int) -> list[tuple[int, int]] | None:
    """The (first, last) byte pairs that `header` asks of a file of `size`
    bytes, those past its end left out; None when the header does not parse."""
    unit, _, specs = header.partition("=")
    if unit.strip().lower() != "bytes" or not specs:
        return None
    ranges = []
    for spec in specs.split(","):
        match = _RANGE_SPEC.fullmatch(spec)
        if match is None or match.group(1) == match.group(2) == "":
            return None
        first_text, last_text = match.groups()
        if first_text == "":
            # The last N bytes.
            count = int(last_text)
            if count == 0:
                continue
            ranges.append((max(size - count, 0), size - 1))
            continue
        first = int(first_text)
        last = size - 1 if last_text == "" else min(int(last_text), size - 1)
        if last_text != "" and int(last_text) < first:
            return None
        if first < size:
            ranges.append((first, last))
    if len(ranges) > LARGEST_RANGE_COUNT:
        return None
    return ranges


def file_answer(path: os.PathLike[str] | str, content_type: str, range_header: str | None) -> FileAnswer:
    """The answer for a GET of the file at `path` carrying `range_header`."""
    # The length is fixed here, so a file replaced while it is sent cannot
    # make the answer lie.
    stream = open(path, "rb")
    size = os.fstat(stream.fileno()).st_size
    whole = Body([(stream, size)])
    ranges = None if range_header is None else parse_ranges(range_header, size)
    if ranges is None:
        return FileAnswer(200, content_type, whole, [("Accept-Ranges", "bytes")])
    if not ranges:
        whole.close()
        return FileAnswer(416, content_type, Body.of(b""), [("Content-Range", f"bytes */{size}")])
    if len(ranges) == 1:
        first, last = ranges[0]
        return FileAnswer(206, content_type, Body([(stream, last - first + 1, first)]),
                          [("Content-Range", f"bytes {first}-{last}/{size}")])
    boundary = secrets.token_hex(12)
    parts: list = []
    for first, last in ranges:
        head = f"\r\n--{boundary}\r\nContent-Type: {content_type}\r\nContent-Range: bytes {first}-{last}/{size}\r\n\r\n"
        parts.append(head.encode("ascii"))
        parts.append((stream, last - first + 1, first))
    parts.append(f"\r\n--{boundary}--\r\n".encode("ascii"))
    return FileAnswer(206, f"multipart/byteranges; boundary={boundary}", Body(parts))
