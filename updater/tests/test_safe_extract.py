"""_safe_extract: every member lands below the target as a regular file or a
directory, or the extraction stops with "Berkas pembaruan tidak aman."."""

from __future__ import annotations

import io
import stat
import struct
import zipfile
from pathlib import Path

import pytest

import tavo_updater
from corvane_testing.signed_releases import zip_bytes

UNSAFE = "Berkas pembaruan tidak aman."


def symlink_member(name: str) -> zipfile.ZipInfo:
    info = zipfile.ZipInfo(name)
    info.external_attr = (stat.S_IFLNK | 0o777) << 16
    return info


def directory_member(name: str) -> zipfile.ZipInfo:
    info = zipfile.ZipInfo(name)
    info.external_attr = (stat.S_IFDIR | 0o755) << 16
    return info


def with_stored_name(archive_bytes: bytes, index: int, stored_name: bytes) -> bytes:
    """The archive with member `index` renamed in place, in its local header
    and its directory entry, to a name zipfile would never write (the new
    name has the old one's length)."""
    data = bytearray(archive_bytes)
    with zipfile.ZipFile(io.BytesIO(archive_bytes)) as archive:
        member = archive.infolist()[index]
        entry = archive.start_dir
    old_name = member.orig_filename.encode("ascii")
    assert len(old_name) == len(stored_name)
    local_name = member.header_offset + 30
    assert data[local_name:local_name + len(old_name)] == old_name
    data[local_name:local_name + len(old_name)] = stored_name
    for _ in range(index):
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, entry + 28)
        entry += 46 + name_length + extra_length + comment_length
    assert data[entry + 46:entry + 46 + len(old_name)] == old_name
    data[entry + 46:entry + 46 + len(old_name)] = stored_name
    return bytes(data)


def empty_name_archive(before: list, after: list) -> bytes:
    """zipfile cuts a name at its first NUL, so a name that starts with one
    reads as the empty name."""
    return with_stored_name(zip_bytes([*before, ("E", "x"), *after]), len(before), b"\0")


def extract(updater, members, target: Path) -> None:
    archive_bytes = members if isinstance(members, bytes) else zip_bytes(members)
    with zipfile.ZipFile(io.BytesIO(archive_bytes)) as archive:
        updater._safe_extract(archive, target)


@pytest.fixture
def target(tmp_path: Path) -> Path:
    folder = tmp_path / "work" / "unpacked"
    folder.mkdir(parents=True)
    return folder


def everything_below(folder: Path) -> list[str]:
    return sorted(str(path.relative_to(folder)) for path in folder.rglob("*"))


@pytest.mark.parametrize("unsafe_member", [
    "/etc/passwd",
    "//double/leading",
    "../outside.py",
    "app/../../outside.py",
    "app/..",
    "app\\windows.py",
    None,  # the empty name
    "./",
    ".//",
    ".verified",
    ".bundle.zip/inner.py",
    ".booting/",
    "./.bad",
    symlink_member("link"),
    symlink_member("app/nested-link"),
], ids=["absolute", "absolute-double-slash", "dotdot", "dotdot-deep", "dotdot-last", "backslash", "empty",
        "root-directory", "root-directory-doubled", "marker-file", "inside-marker-directory",
        "marker-directory", "marker-after-dot", "symlink", "nested-symlink"])
def test_unsafe_member_stops_the_extraction(make_updater, target, tmp_path, unsafe_member):
    before, after = [("first.py", "print('kept')\n")], [("never.py", "")]
    members = (empty_name_archive(before, after) if unsafe_member is None
               else [*before, (unsafe_member, "target\n"), *after])
    with pytest.raises(tavo_updater.UpdateError) as raised:
        extract(make_updater(), members, target)
    assert raised.value.args == (UNSAFE,)
    # Members before the unsafe one stay for the caller to remove; nothing
    # was written outside the target or after the unsafe member.
    assert everything_below(target) == ["first.py"]
    assert everything_below(tmp_path / "work") == ["unpacked", "unpacked/first.py"]


@pytest.mark.filterwarnings("ignore:Duplicate name")
def test_safe_members_are_extracted_as_plain_files(make_updater, target):
    executable = zipfile.ZipInfo("bin/tool.sh")
    executable.external_attr = (stat.S_IFREG | 0o4755) << 16
    executable.date_time = (1999, 1, 2, 3, 4, 6)
    members = [
        ("a/b/c/deep.py", "deep\n"),        # no directory entries: parents are made on the way
        ("a//b.py", "collapsed\n"),
        ("./c.py", "dot\n"),
        (directory_member("empty/"), ""),
        ("notes/.bad", "only a top-level marker name is refused\n"),
        ("x.verified", "not a marker\n"),
        ("dup.py", "first\n"),
        ("dup.py", "second\n"),             # a later member with the same name wins
        (executable, "#!/bin/sh\n"),
    ]
    extract(make_updater(), members, target)
    assert everything_below(target) == ["a", "a/b", "a/b.py", "a/b/c", "a/b/c/deep.py", "bin", "bin/tool.sh",
                                        "c.py", "dup.py", "empty", "notes", "notes/.bad", "x.verified"]
    assert (target / "a/b/c/deep.py").read_text() == "deep\n"
    assert (target / "a/b.py").read_text() == "collapsed\n"
    assert (target / "dup.py").read_text() == "second\n"
    tool = (target / "bin/tool.sh").stat()
    assert not tool.st_mode & (stat.S_ISUID | stat.S_IXUSR)  # stored permissions are not applied
    assert tool.st_mtime > 946684800  # nor stored times (the year 2000 began after this member's)


def test_directory_entry_beside_an_existing_directory_is_fine(make_updater, target):
    extract(make_updater(), [("pkg/mod.py", "x\n"), (directory_member("pkg/"), "")], target)
    assert everything_below(target) == ["pkg", "pkg/mod.py"]


def test_markers_are_read_at_call_time(make_updater, target, monkeypatch):
    monkeypatch.setattr(tavo_updater, "_MARKERS", {".verified", ".booting", ".bundle.zip", ".bad", "cache"})
    with pytest.raises(tavo_updater.UpdateError, match=UNSAFE):
        extract(make_updater(), [("cache/x.pyc", b"\0")], target)


def test_damaged_member_is_reported_by_the_archive_reader(make_updater, target):
    stored = zipfile.ZipInfo("data.bin")  # stored, so one flipped byte only breaks the CRC
    archive_bytes = bytearray(zip_bytes([(stored, b"A" * 4096)]))
    archive_bytes[archive_bytes.index(b"A" * 4096) + 100] ^= 0xFF
    with pytest.raises(zipfile.BadZipFile, match="Bad CRC-32"):
        extract(make_updater(), bytes(archive_bytes), target)
