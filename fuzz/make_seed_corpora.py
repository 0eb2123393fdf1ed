#!/usr/bin/python3
"""Writes the seed inputs of every fuzz target into fuzz/corpora/NAME/.

Seeds are small, valid or nearly valid inputs that lead the fuzzer into
each parser's paths; files named "regression-*" are inputs that once broke
something and are kept by hand. Rerun after changing a seed:

    /usr/bin/python3 fuzz/make_seed_corpora.py
"""

import io
import json
import struct
import warnings
import zipfile
from pathlib import Path

CORPORA = Path(__file__).resolve().parent / "corpora"

# A public test key (RFC 8032, test 1), so the key reader's success path has
# a seed; it signs nothing of ours.
RFC8032_TEST_KEY_PEM = (
    b"-----BEGIN PRIVATE KEY-----\n"
    b"MC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
    b"-----END PRIVATE KEY-----\n"
)


def archive(members, compression=zipfile.ZIP_DEFLATED, comment=b"", zip64=False) -> bytes:
    buffer = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w", compression=compression) as out:
        warnings.simplefilter("ignore")  # duplicate names are wanted
        for name, content, mode in members:
            info = zipfile.ZipInfo(name)
            info.compress_type = compression
            if mode is not None:
                info.external_attr = mode << 16
            if zip64 and not name.endswith("/"):
                with out.open(info, "w", force_zip64=True) as member:
                    member.write(content)
            else:
                out.writestr(info, content)
        out.comment = comment
    return buffer.getvalue()


def archives():
    bundle = [("bundle.json", b'{"app": "demo", "runtime": 3, "version": "1.2.0"}', None),
              ("main.py", b"print('hi')\n" * 20, None),
              ("pkg/", b"", 0o40755),
              ("pkg/__init__.py", b"", None)]
    yield "empty", archive([])
    yield "bundle-deflated", archive(bundle)
    yield "bundle-stored", archive(bundle, compression=zipfile.ZIP_STORED)
    yield "bundle-zip64", archive(bundle, zip64=True)
    yield "bundle-comment", archive(bundle, comment=b"signed bundle")
    yield "prepended", b"#!/bin/sh\nexit 0\n" + archive(bundle)
    yield "unsafe-names", archive([(name, b"x", None) for name in
                                  ["/abs", "../up", "a/../../b", "back\\slash", "./", ".verified",
                                   ".bad/x", "./.booting", ".", "a//b/./c"]])
    yield "symbolic-link", archive([("link", b"target", 0o120777), ("file", b"x", 0o100644)])
    yield "utf8-name", archive([("caf\u00e9/\u00fc.py", b"x", None)])
    yield "duplicates", archive([("a.py", b"1", None), ("a.py", b"2", None), ("./a.py", b"3", None)])
    # A member flagged encrypted, and one with an unknown method.
    plain = bytearray(archive([("secret", b"data", None)], compression=zipfile.ZIP_STORED))
    for header in (b"PK\x03\x04", b"PK\x01\x02"):
        at = plain.index(header)
        flags_at = at + (6 if header == b"PK\x03\x04" else 8)
        plain[flags_at] |= 1
    yield "encrypted", bytes(plain)
    odd = bytearray(archive([("odd", b"data", None)], compression=zipfile.ZIP_STORED))
    for header in (b"PK\x03\x04", b"PK\x01\x02"):
        at = odd.index(header)
        struct.pack_into("<H", odd, at + (8 if header == b"PK\x03\x04" else 10), 99)
    yield "unknown-method", bytes(odd)


def packets():
    control = {"id": 1, "type": "Text", "props": {"value": "Halo", "size": 20}, "children": {}}
    page = {"id": 0, "type": "Page", "props": {"title": "Demo"}, "children": {"controls": [1]}}
    yield "accepted", {"type": "register_accepted", "protocol": 1}
    yield "rejected", {"type": "register_rejected", "protocol": 2, "error": "Protocol version mismatch"}
    yield "patch", {"type": "patch", "controls": [page, control], "removed": [5, 6]}
    yield "patch-edit", {"type": "patch", "controls": [control],
                         "edits": [{"id": 0, "slot": "controls", "at": 1, "remove": 0, "insert": [1]}], "removed": [5]}
    yield "invoke", {"type": "invoke_method", "call_id": 3, "id": 0, "method": "launch_url",
                     "args": {"url": "https://example.org"}}
    yield "error", {"type": "error", "message": "Rejected packet: not JSON"}
    yield "session-end", {"type": "session_end", "reason": "exiting"}
    yield "unknown-type", {"type": "teleport"}
    yield "wrong-kind", {"type": "patch", "controls": {"id": 1}, "removed": "all"}

    def image(props):
        return {"type": "patch", "controls": [{"id": 2, "type": "Image", "props": props, "children": {}}], "removed": []}

    for name, props in [("asset", {"src": "logo.png"}), ("climbing", {"src": "../logo.png"}),
                        ("absolute", {"src": "/etc/passwd"}), ("folder", {"src": "."}),
                        ("bytes", {"src_base64": "cGljdHVyZQ=="}), ("bad-base64", {"src_base64": "cGljdHVyZQ="}),
                        ("no-source", {"width": 10})]:
        yield f"image-{name}", image(props)


def frames():
    def frame(payload: bytes) -> bytes:
        return struct.pack(">L", len(payload)) + payload
    yield "one", frame(b'{"type": "session_end", "reason": "x"}')
    yield "two-and-a-half", frame(b"a") + frame(b"bc") + struct.pack(">L", 9) + b"abc"
    yield "empty-frame", frame(b"x") + struct.pack(">L", 0)
    yield "oversized", struct.pack(">L", 16 * 1024 * 1024 + 1) + b"x"
    yield "largest-header", struct.pack(">L", 16 * 1024 * 1024) + b"x" * 10


def version_pairs():
    yield "plain", "1.2.3", "1.2.4"
    yield "prefixed", "v1.10", "1.9.9"
    yield "labels", "2.0.0-beta+build.5", "2.0"
    yield "unparsable", "1.x", "0.1"
    yield "unicode-digits", "\u0661.\u0662", "1.2"
    yield "underscores", "1_000.0", " 7 .1"


def release_inputs():
    pack = ["--key", "key.pem", "--app", "demo", "--runtime", "3", "--version", "1.2.0",
            "--notes", "first", "src", "out"]
    yield "pack", b"\x00" + b"\x00".join(word.encode() for word in pack)
    yield "pack-equals", b"\x00" + b"\x00".join(
        word.encode() for word in ["--key=k", "--app=a", "--runtime=3", "--version=v1.0.0-rc.1+b.2", "--", "s", "o"])
    yield "pack-bad-version", b"\x00" + b"\x00".join(
        word.encode() for word in ["--key", "k", "--app", "a", "--runtime", "3", "--version", "1/../2", "s", "o"])
    yield "key", b"\x01" + RFC8032_TEST_KEY_PEM
    yield "key-truncated", b"\x01" + RFC8032_TEST_KEY_PEM[:60]


def write(target: str, name: str, content: bytes) -> None:
    folder = CORPORA / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / f"seed-{name}").write_bytes(content)


def main() -> None:
    for name, content in archives():
        write("zip_archive", name, content)
        write("archive_member_rules", name, content)
    for name, message in packets():
        write("protocol_message", name, json.dumps(message).encode())
    write("protocol_message", "not-utf8", b'{"type": "error", "message": "\xff"}')
    write("protocol_message", "deep", b"[" * 300 + b"]" * 300)
    for name, content in frames():
        write("socket_frames", name, content)
    for name, left, right in version_pairs():
        write("version_rules", name, left.encode() + b"\0" + right.encode())
    write("version_rules", "not-utf8", b"1.\xff\0" + b"1.0")
    for name, content in release_inputs():
        write("release_inputs", name, content)


if __name__ == "__main__":
    main()
