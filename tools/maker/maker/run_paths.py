"""The packaged binaries look for their libraries beside themselves only.

Binaries copied from a build tree still name the build's folders in their
run path; a user's machine that happened to have such a folder would load
libraries from it. Every run path is rewritten in place to "$ORIGIN" alone,
where the host's libraries are: the new text is no longer than a build
folder's path, so it fits where the old one was.
"""

from __future__ import annotations

import struct
from pathlib import Path

from .errors import MakerError

_ORIGIN = b"$ORIGIN"
_PT_LOAD, _PT_DYNAMIC = 1, 2
_DT_NULL, _DT_STRTAB, _DT_RPATH, _DT_RUNPATH = 0, 5, 15, 29


def keep_run_paths_inside(binary: Path) -> None:
    data = bytearray(binary.read_bytes())
    if data[4:6] != b"\x02\x01":  # 64-bit, little-endian: the machines we package for
        raise MakerError(f"{binary.name} is not a 64-bit little-endian ELF file")
    phoff, = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    segments = [struct.unpack_from("<IIQQQQQQ", data, phoff + i * phentsize) for i in range(phnum)]
    dynamic = [s for s in segments if s[0] == _PT_DYNAMIC]
    if not dynamic:
        return  # statically linked: nothing to look up
    _, _, dynamic_offset, _, _, dynamic_size, _, _ = dynamic[0]
    entries = []
    for position in range(dynamic_offset, dynamic_offset + dynamic_size, 16):
        tag, value = struct.unpack_from("<qQ", data, position)
        if tag == _DT_NULL:
            break
        entries.append((tag, value))
    tables = [value for tag, value in entries if tag == _DT_STRTAB]
    paths = [value for tag, value in entries if tag in (_DT_RPATH, _DT_RUNPATH)]
    if not paths:
        return
    if not tables:
        raise MakerError(f"{binary.name} has a run path but no string table")
    table = _file_offset(segments, tables[0], binary)
    for string_offset in paths:
        start = table + string_offset
        end = data.index(b"\0", start)
        old = bytes(data[start:end])
        if old == _ORIGIN:
            continue
        if len(old) < len(_ORIGIN):
            raise MakerError(f"{binary.name} looks for libraries in {old.decode(errors='replace')}, which cannot become $ORIGIN")
        data[start:end] = _ORIGIN + b"\0" * (len(old) - len(_ORIGIN))
    binary.write_bytes(data)


def _file_offset(segments: list[tuple], address: int, binary: Path) -> int:
    for kind, _, offset, virtual, _, file_size, _, _ in segments:
        if kind == _PT_LOAD and virtual <= address < virtual + file_size:
            return address - virtual + offset
    raise MakerError(f"{binary.name}: its string table lies outside its loaded segments")
