"""_verified and _intact: a version folder is used only while it proves to be
exactly the archive the maker signed."""

from __future__ import annotations

import io
import json
import os
import shutil
import struct
import warnings
import zipfile
import zlib
from dataclasses import dataclass
from pathlib import Path

import pytest

import tavo_updater
from corvane_testing.release_tool import SigningKey
from corvane_testing.signed_releases import APP, RUNTIME, Release, Releases, install_release, write_markers


@dataclass(frozen=True)
class SignedFixtures:
    releases: Releases
    key: SigningKey
    other_key: SigningKey
    release: Release
    other_release: Release  # same key, another archive


@pytest.fixture(scope="module")
def signed(tmp_path_factory) -> SignedFixtures:
    releases = Releases(tmp_path_factory.mktemp("verification") / "releases")
    key = releases.keygen()
    return SignedFixtures(releases, key, releases.keygen(), releases.pack(key, "1.4"), releases.pack(key, "1.9"))


@pytest.fixture
def updater(signed, tmp_path) -> tavo_updater.Updater:
    return tavo_updater.Updater(APP, "1.3", RUNTIME, signed.key.public_key_b64, platform="linux",
                                data_dir=tmp_path / "data")


def snapshot(folder: Path) -> dict[str, tuple]:
    """Every entry below `folder` with its kind, content and modification time."""
    state = {}
    if not folder.exists():
        return state
    for path in sorted(folder.rglob("*")):
        stat = path.lstat()
        if path.is_symlink():
            state[str(path)] = ("link", os.readlink(path))
        elif path.is_dir():
            state[str(path)] = ("dir", stat.st_mtime_ns)
        else:
            state[str(path)] = ("file", path.read_bytes(), stat.st_mtime_ns)
    return state


# -- The security table: bundle state x signature state ----------------------

def leave_alone(folder: Path) -> None:
    pass


def add_interpreter_caches(folder: Path) -> None:
    for cache in (folder / "__pycache__", folder / "notes_app" / "screens" / "__pycache__"):
        cache.mkdir(parents=True)
        (cache / "home.cpython-311.pyc").write_bytes(b"\x00compiled")


def add_marker_named_directory(folder: Path) -> None:
    (folder / ".bad").mkdir()
    (folder / ".bad" / "why.txt").write_text("anything", encoding="utf-8")


def add_empty_directory(folder: Path) -> None:
    (folder / "logs" / "today").mkdir(parents=True)


def add_log_file(folder: Path) -> None:
    (folder / "notes_app" / "debug.log").write_text("started\n", encoding="utf-8")


def add_hidden_file(folder: Path) -> None:
    (folder / ".env").write_text("SECRET=1\n", encoding="utf-8")


def add_marker_named_file_below_top(folder: Path) -> None:
    (folder / "notes_app" / ".bad").write_text("not a marker here\n", encoding="utf-8")


def change_a_file(folder: Path) -> None:
    (folder / "notes_app" / "__init__.py").write_text("VERSION = 'evil'\n", encoding="utf-8")


def remove_a_file(folder: Path) -> None:
    (folder / "notes_app" / "screens" / "home.py").unlink()


def replace_file_by_symlink_to_identical_copy(folder: Path) -> None:
    original = folder / "notes_app" / "screens" / "home.py"
    copy = folder.parent / "home-copy.py"
    shutil.copyfile(original, copy)
    original.unlink()
    original.symlink_to(copy)


def add_directory_symlink(folder: Path) -> None:
    (folder / "alias").symlink_to(folder / "notes_app", target_is_directory=True)


def alter_one_byte_of_archive_copy(folder: Path) -> None:
    copy = bytearray((folder / ".bundle.zip").read_bytes())
    copy[len(copy) // 2] ^= 0x01
    (folder / ".bundle.zip").write_bytes(bytes(copy))


def remove_archive_copy(folder: Path) -> None:
    (folder / ".bundle.zip").unlink()


def remove_folder(folder: Path) -> None:
    shutil.rmtree(folder)


BUNDLE_STATES = [
    (leave_alone, True),
    (add_interpreter_caches, True),
    (add_marker_named_directory, True),
    (add_empty_directory, True),
    (add_log_file, False),
    (add_hidden_file, False),
    (add_marker_named_file_below_top, False),
    (change_a_file, False),
    (remove_a_file, False),
    (replace_file_by_symlink_to_identical_copy, False),
    (add_directory_symlink, False),
    (alter_one_byte_of_archive_copy, False),
    (remove_archive_copy, False),
    (remove_folder, False),
]


def signature_as_made(signed: SignedFixtures) -> dict:
    return {"sha256": signed.release.record["sha256"], "signature": signed.release.record["signature"]}


def signature_by_another_key(signed: SignedFixtures) -> dict:
    return {"sha256": signed.release.record["sha256"],
            "signature": signed.releases.sign(signed.other_key, signed.release.archive)}


def signature_over_another_digest(signed: SignedFixtures) -> dict:
    return {"sha256": signed.release.record["sha256"], "signature": signed.other_release.record["signature"]}


def upper_case_digest(signed: SignedFixtures) -> dict:
    return {"sha256": signed.release.record["sha256"].upper(), "signature": signed.release.record["signature"]}


SIGNATURE_STATES = [
    (signature_as_made, True),
    (signature_by_another_key, False),
    (signature_over_another_digest, False),
    (upper_case_digest, False),
]


@pytest.mark.parametrize(("change_bundle", "bundle_sound"), BUNDLE_STATES,
                         ids=[change.__name__ for change, _ in BUNDLE_STATES])
@pytest.mark.parametrize(("make_marker", "signature_sound"), SIGNATURE_STATES,
                         ids=[make.__name__ for make, _ in SIGNATURE_STATES])
def test_security_table(signed, updater, change_bundle, bundle_sound, make_marker, signature_sound):
    folder = install_release(updater.updates_dir, signed.release)
    marker = make_marker(signed)
    (folder / ".verified").write_text(json.dumps(marker), encoding="utf-8")
    change_bundle(folder)
    before = snapshot(updater.data_dir)

    assert updater._verified(folder) is (bundle_sound and signature_sound)
    assert snapshot(updater.data_dir) == before  # verification only reads


# -- Malformed ".verified" markers --------------------------------------------

def as_json(value) -> bytes:
    return json.dumps(value).encode()


# Each case builds the ".verified" content from the real digest and signature;
# None leaves the marker out, a directory stands in for a marker that is one.
MARKER_CASES = {
    "missing": lambda digest, signature: None,
    "json list": lambda digest, signature: as_json([digest, signature]),
    "json null": lambda digest, signature: b"null",
    "json text": lambda digest, signature: as_json(digest),
    "no signature": lambda digest, signature: as_json({"sha256": digest}),
    "no sha256": lambda digest, signature: as_json({"signature": signature}),
    "digest of 63": lambda digest, signature: as_json({"sha256": digest[:63], "signature": signature}),
    "digest of 65": lambda digest, signature: as_json({"sha256": digest + "0", "signature": signature}),
    "digest as number": lambda digest, signature: as_json({"sha256": 123, "signature": signature}),
    "digest null": lambda digest, signature: as_json({"sha256": None, "signature": signature}),
    "non-ASCII digest": lambda digest, signature: as_json({"sha256": "\u00e9" + digest[1:], "signature": signature}),
    "signature of 201": lambda digest, signature: as_json({"sha256": digest, "signature": "A" * 201}),
    "signature with newline": lambda digest, signature: as_json(
        {"sha256": digest, "signature": signature[:40] + "\n" + signature[40:]}),
    "signature outside alphabet": lambda digest, signature: as_json(
        {"sha256": digest, "signature": signature[:-3] + "*=="}),
    "signature without padding": lambda digest, signature: as_json(
        {"sha256": digest, "signature": signature.rstrip("=")}),
    "signature as number": lambda digest, signature: as_json({"sha256": digest, "signature": 5}),
    "signature as list": lambda digest, signature: as_json({"sha256": digest, "signature": [1, 2]}),
    "signature null": lambda digest, signature: as_json({"sha256": digest, "signature": None}),
    "not JSON": lambda digest, signature: b"{sha256: nope",
    "not UTF-8": lambda digest, signature: b'{"sha256": "\xff"}',
    "UTF-8 byte order mark": lambda digest, signature: b"\xef\xbb\xbf" + as_json(
        {"sha256": digest, "signature": signature}),
    "a directory": lambda digest, signature: "directory",
}


@pytest.mark.parametrize("make_marker", MARKER_CASES.values(), ids=MARKER_CASES.keys())
def test_malformed_markers_are_rejected(signed, updater, make_marker):
    folder = install_release(updater.updates_dir, signed.release)
    marker = folder / ".verified"
    marker.unlink()
    content = make_marker(signed.release.record["sha256"], signed.release.record["signature"])
    if content == "directory":
        marker.mkdir()
    elif content is not None:
        marker.write_bytes(content)
    assert updater._verified(folder) is False


def test_extra_marker_members_are_ignored(signed, updater):
    folder = install_release(updater.updates_dir, signed.release)
    marker = {"sha256": signed.release.record["sha256"], "signature": signed.release.record["signature"],
              "installed_by": "hand"}
    (folder / ".verified").write_text(json.dumps(marker), encoding="utf-8")
    assert updater._verified(folder) is True


# -- The manifest --------------------------------------------------------------

@pytest.mark.parametrize(("app", "runtime", "version", "folder_name", "expected"), [
    (APP, RUNTIME, "1.4", "1.4", True),
    (APP, 2, "1.4", "1.4", False),
    ("ledger", RUNTIME, "1.4", "1.4", False),
    (APP, RUNTIME, "1.4", "1.5", False),
    (APP, RUNTIME, "1.4", "v1.4", False),
])
def test_manifest_must_name_this_app_runtime_and_folder(signed, updater, app, runtime, version, folder_name,
                                                        expected):
    release = signed.releases.pack(signed.key, version, app=app, runtime=runtime)
    folder = install_release(updater.updates_dir, release, folder_name=folder_name)
    assert updater._verified(folder) is expected


def test_attributes_are_read_through_the_instance(signed, updater):
    folder = install_release(updater.updates_dir, signed.release)
    assert updater._verified(folder) is True
    updater.runtime = 4
    assert updater._verified(folder) is False
    updater.runtime = RUNTIME
    updater._key = tavo_updater.Updater(APP, "1", RUNTIME, signed.other_key.public_key_b64, platform="linux",
                                        data_dir="unused")._key
    assert updater._verified(folder) is False


def test_rebound_markers_are_honoured(signed, updater, monkeypatch):
    folder = install_release(updater.updates_dir, signed.release)
    (folder / ".cache").mkdir()
    (folder / ".cache" / "state").write_text("x", encoding="utf-8")
    assert updater._verified(folder) is False
    monkeypatch.setattr(tavo_updater, "_MARKERS", tavo_updater._MARKERS | {".cache"})
    assert updater._verified(folder) is True


# -- Crafted archives, signed with the maker's key ----------------------------

def manifest(**members) -> bytes:
    return json.dumps({"app": APP, "runtime": RUNTIME, "version": "1.4", **members}).encode()


def zip_bytes(members: list[tuple[str, bytes]], compression: int = zipfile.ZIP_DEFLATED) -> bytes:
    buffer = io.BytesIO()
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w", compression) as archive:
        warnings.simplefilter("ignore")  # duplicate names are wanted here
        for name, content in members:
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 2, 3, 4, 6)), content,
                             compress_type=compression)
    return buffer.getvalue()


def central_directory_entries(archive: bytes):
    """(offset of the central header, offset of the local header) per member."""
    end = archive.rindex(b"PK\x05\x06")
    count, _, start = struct.unpack_from("<HII", archive, end + 10)
    offset = start
    for _ in range(count):
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", archive, offset + 28)
        yield offset, struct.unpack_from("<I", archive, offset + 42)[0]
        offset += 46 + name_length + extra_length + comment_length


def with_encryption_flag(archive: bytes) -> bytes:
    patched = bytearray(archive)
    for central, local in central_directory_entries(archive):
        patched[central + 8] |= 0x01
        patched[local + 6] |= 0x01
    return bytes(patched)


def with_bad_crc(archive: bytes) -> bytes:
    """Flips the first data byte of the first (stored) member."""
    patched = bytearray(archive)
    _, local = next(central_directory_entries(archive))
    name_length, extra_length = struct.unpack_from("<HH", archive, local + 26)
    patched[local + 30 + name_length + extra_length] ^= 0x20
    return bytes(patched)


def with_corrupt_deflate_stream(archive: bytes) -> bytes:
    patched = bytearray(archive)
    _, local = next(central_directory_entries(archive))
    name_length, extra_length = struct.unpack_from("<HH", archive, local + 26)
    data = local + 30 + name_length + extra_length
    patched[data:data + 4] = b"\xff\xff\xff\xff"
    return bytes(patched)


def install_files(updates_dir: Path, release: Release, files: dict[str, bytes], folder_name: str = "1.4") -> Path:
    folder = updates_dir / folder_name
    for name, content in files.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_bytes(content)
    write_markers(folder, release.archive, release.record["sha256"], release.record["signature"])
    return folder


PROGRAM = b"print('hello')\n"
FILES = {"bundle.json": manifest(), "main.py": PROGRAM}


@dataclass(frozen=True)
class CraftedCase:
    archive: bytes
    folder_files: dict
    verified: bool
    intact: bool | type  # what _intact answers for the folder, or the error it raises


CRAFTED_CASES = {
    "unnormalised member names": CraftedCase(
        zip_bytes([("bundle.json", manifest()), ("a//b.py", PROGRAM), ("./c.py", PROGRAM), ("d/./e/", b"")]),
        {"bundle.json": manifest(), "a/b.py": PROGRAM, "c.py": PROGRAM}, True, True),
    "later member replaces earlier": CraftedCase(
        zip_bytes([("bundle.json", manifest()), ("main.py", b"old\n"), ("main.py", PROGRAM)]), FILES, True, True),
    "runtime as a JSON float": CraftedCase(
        zip_bytes([("bundle.json", manifest(runtime=3.0)), ("main.py", PROGRAM)]),
        {"bundle.json": manifest(runtime=3.0), "main.py": PROGRAM}, True, True),
    "interpreter cache in the archive": CraftedCase(
        zip_bytes([("bundle.json", manifest()), ("__pycache__/main.cpython-311.pyc", b"\0")]),
        {"bundle.json": manifest(), "__pycache__/main.cpython-311.pyc": b"\0"}, False, False),
    "manifest that is a list": CraftedCase(
        zip_bytes([("bundle.json", b"[1, 2]"), ("main.py", PROGRAM)]),
        {"bundle.json": b"[1, 2]", "main.py": PROGRAM}, False, True),
    "manifest without app": CraftedCase(
        zip_bytes([("bundle.json", json.dumps({"runtime": RUNTIME, "version": "1.4"}).encode())]),
        {"bundle.json": json.dumps({"runtime": RUNTIME, "version": "1.4"}).encode()}, False, True),
    "manifest not UTF-8": CraftedCase(
        zip_bytes([("bundle.json", b'{"app": "\xff"}')]), {"bundle.json": b'{"app": "\xff"}'}, False, True),
    "lzma member": CraftedCase(
        zip_bytes([("bundle.json", manifest()), ("main.py", PROGRAM)], zipfile.ZIP_LZMA), FILES, False,
        NotImplementedError),
    "encrypted members": CraftedCase(
        with_encryption_flag(zip_bytes([("bundle.json", manifest()), ("main.py", PROGRAM)], zipfile.ZIP_STORED)),
        FILES, False, RuntimeError),
    "member with a bad CRC": CraftedCase(
        with_bad_crc(zip_bytes([("bundle.json", manifest()), ("main.py", PROGRAM)], zipfile.ZIP_STORED)),
        FILES, False, zipfile.BadZipFile),
    "corrupt deflate stream": CraftedCase(
        with_corrupt_deflate_stream(zip_bytes([("bundle.json", manifest()), ("main.py", PROGRAM)])),
        FILES, False, zlib.error),
    "no archive at all": CraftedCase(b"this is not a zip archive", FILES, False, zipfile.BadZipFile),
}


@pytest.mark.parametrize("case", CRAFTED_CASES.values(), ids=CRAFTED_CASES.keys())
def test_crafted_signed_archives(signed, updater, case):
    release = signed.releases.crafted(signed.key, case.archive)
    folder = install_files(updater.updates_dir, release, case.folder_files)
    # A damaged bundle the maker signed must never break the app's start.
    assert updater._verified(folder) is case.verified
    if isinstance(case.intact, bool):
        assert tavo_updater.Updater._intact(folder, case.archive) is case.intact
    else:
        with pytest.raises(case.intact):
            tavo_updater.Updater._intact(folder, case.archive)


# -- _intact on its own ---------------------------------------------------------

@pytest.mark.parametrize("wrap", [bytes, bytearray, memoryview], ids=["bytes", "bytearray", "memoryview"])
def test_intact_accepts_bytes_like_archives(signed, updater, wrap):
    folder = install_release(updater.updates_dir, signed.release)
    archive = signed.release.archive.read_bytes()
    assert tavo_updater.Updater._intact(folder, wrap(archive)) is True
    assert updater._intact(str(folder), archive) is True
    assert tavo_updater.Updater._intact(folder, signed.other_release.archive.read_bytes()) is False


def test_intact_rejects_non_bytes(tmp_path):
    with pytest.raises(TypeError, match="bytes-like"):
        tavo_updater.Updater._intact(tmp_path, "PK\x05\x06")


def test_intact_reports_undecodable_names_as_zipfile_does(updater):
    # A member name flagged UTF-8 whose bytes are not UTF-8.
    archive = zip_bytes([("bundle.json", manifest()), ("m\u00e9.py", PROGRAM)])
    archive = archive.replace("m\u00e9.py".encode(), b"m\xff\xa9.py")
    updater.updates_dir.mkdir(parents=True)
    with pytest.raises(UnicodeDecodeError) as raised:
        tavo_updater.Updater._intact(updater.updates_dir, archive)
    with pytest.raises(UnicodeDecodeError) as expected:
        zipfile.ZipFile(io.BytesIO(archive))
    assert str(raised.value) == str(expected.value)


@pytest.mark.parametrize("make_path", [lambda tmp: tmp / "missing", lambda tmp: tmp / "a-file"],
                         ids=["missing folder", "file instead of folder"])
def test_intact_reports_folder_faults_as_open_does(signed, tmp_path, make_path):
    (tmp_path / "a-file").write_text("", encoding="utf-8")
    folder = make_path(tmp_path)
    with pytest.raises(OSError) as expected:
        open(folder / "bundle.json", "rb")
    with pytest.raises(OSError) as raised:
        tavo_updater.Updater._intact(folder, signed.release.archive.read_bytes())
    assert type(raised.value) is type(expected.value)
    assert (raised.value.errno, raised.value.strerror) == (expected.value.errno, expected.value.strerror)
    assert raised.value.filename == str(folder)
