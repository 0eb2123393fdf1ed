"""Reads an archive with Python's zipfile, the reader the updater's format
follows, and prints as JSON what the ZIP writer's tests judge it by."""

import hashlib
import json
import struct
import sys
import zipfile

ZIP64_EXTRA_ID = 0x0001


def extra_ids(extra: bytes) -> list[int]:
    ids = []
    while len(extra) >= 4:
        header_id, size = struct.unpack("<HH", extra[:4])
        ids.append(header_id)
        extra = extra[4 + size:]
    return ids


def local_header_extra(raw: bytes, offset: int) -> bytes:
    name_length, extra_length = struct.unpack("<HH", raw[offset + 26:offset + 30])
    start = offset + 30 + name_length
    return raw[start:start + extra_length]


def main() -> None:
    path = sys.argv[1]
    with open(path, "rb") as handle:
        raw = handle.read()
    with zipfile.ZipFile(path) as archive:
        members = []
        for info in archive.infolist():
            content = b"" if info.is_dir() else archive.read(info)
            members.append({
                "name": info.filename,
                "is_dir": info.is_dir(),
                "size": info.file_size,
                "sha256": hashlib.sha256(content).hexdigest(),
                "flag_bits": info.flag_bits,
                "unix_mode": info.external_attr >> 16,
                "date_time": list(info.date_time),
                "compress_type": info.compress_type,
                "extract_version": info.extract_version,
                "central_zip64": ZIP64_EXTRA_ID in extra_ids(info.extra),
                "local_zip64": ZIP64_EXTRA_ID in extra_ids(local_header_extra(raw, info.header_offset)),
            })
        end_record = len(raw) - 22  # the writer adds no archive comment
        print(json.dumps({
            "testzip": archive.testzip(),
            "members": members,
            "zip64_end_records": raw[end_record - 20:end_record - 16] == b"PK\x06\x07",
        }))


if __name__ == "__main__":
    main()
