"""pack: the archive, its manifest and the signed release record, read the way
the updater and the update service read them."""

import hashlib
import json
import os
import random
import zipfile
from pathlib import PurePosixPath

import pytest
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

import tavo_updater
from corvane_testing.bundle_index import read_index
from corvane_testing.file_trees import make_tree, tree_snapshot
from corvane_testing.release_tool import run_release_tool_cleanly, strict_b64decode
from corvane_testing.signed_releases import write_markers

SOURCE_LAYOUT = {
    "main.py": "print('hello')\n",
    ".hidden": "dot file\n",
    "empty.txt": "",
    "empty dir": None,
    "pkg/__init__.py": "",
    "pkg/" + "/".join("level%d" % depth for depth in range(30)) + "/module.py": "x = 1\n",
    "assets/with space.txt": "spaces\n",
    "assets/ünïcödé/日本語.txt": "utf-8 name\n",
    "data/random.bin": random.Random(7).randbytes(300_000),
    # Interpreter caches never travel: the updater ignores them in a folder.
    "__pycache__/main.cpython-311.pyc": b"\x00cache",
    "pkg/__pycache__/__init__.cpython-311.pyc": b"\x00cache",
}


def expected_members(layout: dict) -> list[str]:
    names = {"bundle.json"}
    for relative, content in layout.items():
        parts = PurePosixPath(relative).parts
        if "__pycache__" in parts:
            continue
        for depth in range(1, len(parts)):
            names.add("/".join(parts[:depth]) + "/")
        names.add(relative + ("/" if content is None else ""))
    return sorted(names)


def pack(signing_key, source, out, app="notes", runtime="3", version="1.4.0", notes=None):
    arguments = ["pack", "--key", signing_key.private_key, "--app", app, "--runtime", runtime, "--version", version]
    if notes is not None:
        arguments += ["--notes", notes]
    return run_release_tool_cleanly(*arguments, source, out)


def test_pack_writes_an_archive_and_a_release_record_that_verify(tmp_path, signing_key):
    source = make_tree(tmp_path / "source", SOURCE_LAYOUT)
    out = tmp_path / "out"

    result = pack(signing_key, source, out, notes="Perbaikan kecil — “cepat”\nbaris 2")

    assert result.stdout == ""
    assert sorted(os.listdir(tmp_path)) == ["out", "source"]  # no staging folder left
    assert sorted(os.listdir(out)) == ["bundle.index", "bundle.zip", "release.json"]
    archive_bytes = (out / "bundle.zip").read_bytes()
    with zipfile.ZipFile(out / "bundle.zip") as archive:
        assert archive.testzip() is None
        assert archive.namelist() == expected_members(SOURCE_LAYOUT)
        for info in archive.infolist():
            assert info.date_time == (1980, 1, 1, 0, 0, 0)
            assert bool(info.flag_bits & 0x800) == (not info.filename.isascii())
            if not info.is_dir():
                assert info.compress_type == zipfile.ZIP_DEFLATED
                content = SOURCE_LAYOUT.get(info.filename)
                if content is not None:
                    expected = content.encode() if isinstance(content, str) else content
                    assert archive.read(info) == expected, info.filename
        assert archive.read("bundle.json") == b'{"app": "notes", "runtime": 3, "version": "1.4.0"}'

    record_text = (out / "release.json").read_text("utf-8")
    record = json.loads(record_text)
    digest = hashlib.sha256(archive_bytes).hexdigest()
    assert record_text == json.dumps({
        "app": "notes", "runtime": 3, "version": "1.4.0", "notes": "Perbaikan kecil — “cepat”\nbaris 2",
        "size": len(archive_bytes), "sha256": digest, "signature": record["signature"],
    })
    public_key = Ed25519PublicKey.from_public_bytes(strict_b64decode(signing_key.public_key_b64))
    public_key.verify(strict_b64decode(record["signature"]), digest.encode("ascii"))
    assert run_release_tool_cleanly("sign", "--key", signing_key.private_key, out / "bundle.zip").stdout.strip() == record["signature"]


def test_pack_is_reproducible_whatever_the_file_times_and_modes(tmp_path, signing_key):
    source = make_tree(tmp_path / "source", SOURCE_LAYOUT)
    pack(signing_key, source, tmp_path / "first")
    for path in source.rglob("*"):
        if path.is_file():
            os.utime(path, (1_700_000_000, 1_700_000_000))
            path.chmod(0o600)
    pack(signing_key, source, tmp_path / "second")

    for name in ("bundle.zip", "release.json", "bundle.index"):
        assert (tmp_path / "first" / name).read_bytes() == (tmp_path / "second" / name).read_bytes()


def test_packed_bundle_is_installed_and_verified_by_the_updater(tmp_path, signing_key):
    source = make_tree(tmp_path / "source", SOURCE_LAYOUT)
    pack(signing_key, source, tmp_path / "out", version="2.0.1")
    record = json.loads((tmp_path / "out" / "release.json").read_text("utf-8"))
    updater = tavo_updater.Updater("notes", "1.0", 3, signing_key.public_key_b64, platform="linux",
                                   api_base="https://updates.example.test", data_dir=tmp_path / "data")
    version_folder = updater.updates_dir / "2.0.1"
    version_folder.mkdir(parents=True)

    # Unpacked and marked as download_and_install does once the signature has
    # passed; then checked as every start checks it.
    with zipfile.ZipFile(tmp_path / "out" / "bundle.zip") as archive:
        updater._safe_extract(archive, version_folder)
    write_markers(version_folder, tmp_path / "out" / "bundle.zip", record["sha256"], record["signature"])

    assert updater._verified(version_folder)
    # Caches the interpreter writes later are ignored; a stray file is not.
    make_tree(version_folder, {"pkg/__pycache__/x.pyc": b"cache"})
    assert updater._verified(version_folder)
    make_tree(version_folder, {"pkg/app.log": "written by the app"})
    assert not updater._verified(version_folder)


@pytest.mark.parametrize("out_name", ["new/parents/out", "existing-empty", "existing-empty/", "link-to-empty"])
def test_pack_accepts_an_absent_or_empty_output_folder(tmp_path, signing_key, out_name):
    source = make_tree(tmp_path / "source", {"main.py": "print(1)\n"})
    (tmp_path / "existing-empty").mkdir()
    (tmp_path / "link-to-empty").symlink_to(tmp_path / "existing-empty")
    before = set(tree_snapshot(tmp_path))

    pack(signing_key, source, tmp_path / out_name)

    written = tmp_path / out_name
    assert sorted(os.listdir(written)) == ["bundle.index", "bundle.zip", "release.json"]
    added = set(tree_snapshot(tmp_path)) - before
    assert all(path.endswith(("bundle.index", "bundle.zip", "release.json")) or path.startswith("new") for path in added), added


@pytest.mark.parametrize("app, runtime, version, notes", [
    ("notes", "3", "v1.2.3", None),
    ("catatan-keuangan", "0", "1.2.3-beta.1+build.7", ""),
    ("app with space/ünïcode", "-1", "2024.01.15", "🚀 rilis"),
    ("notes", "9223372036854775807", "01.002", "\"quoted\" \\ back\tslash"),
])
def test_pack_records_the_identity_and_notes_as_json_text(tmp_path, signing_key, app, runtime, version, notes):
    source = make_tree(tmp_path / "source", {"main.py": "print(1)\n"})

    pack(signing_key, source, tmp_path / "out", app=app, runtime=runtime, version=version, notes=notes)

    with zipfile.ZipFile(tmp_path / "out" / "bundle.zip") as archive:
        manifest_text = archive.read("bundle.json").decode("utf-8")
        assert archive.namelist() == ["bundle.json", "main.py"]
    assert manifest_text == json.dumps({"app": app, "runtime": int(runtime), "version": version})
    record = json.loads((tmp_path / "out" / "release.json").read_text("utf-8"))
    assert (record["app"], record["runtime"], record["version"], record["notes"]) == (
        app, int(runtime), version, notes or "")


def test_pack_of_an_empty_source_folder_holds_only_the_manifest(tmp_path, signing_key):
    (tmp_path / "source").mkdir()

    pack(signing_key, tmp_path / "source", tmp_path / "out")

    with zipfile.ZipFile(tmp_path / "out" / "bundle.zip") as archive:
        assert archive.namelist() == ["bundle.json"]


def test_the_index_covers_the_archive_member_by_member(tmp_path, signing_key):
    source = make_tree(tmp_path / "source", SOURCE_LAYOUT)
    pack(signing_key, source, tmp_path / "out")
    archive_bytes = (tmp_path / "out" / "bundle.zip").read_bytes()
    index = read_index((tmp_path / "out" / "bundle.index").read_bytes())

    assert index.archive_size == len(archive_bytes)
    assert index.archive_sha256 == hashlib.sha256(archive_bytes).digest()
    with zipfile.ZipFile(tmp_path / "out" / "bundle.zip") as archive:
        members = archive.infolist()
    # A piece per member, one per central directory entry, and the end record.
    assert [piece.central for piece in index.pieces] == [False] * len(members) + [True] * len(members) + [False]
    offsets = [sum(piece.length for piece in index.pieces[:position]) for position in range(len(members))]
    assert offsets == [member.header_offset for member in members]
    assert [piece.header_offset for piece in index.pieces if piece.central] == offsets
    for position, piece in enumerate(index.pieces[:len(members)]):
        start = offsets[position]
        assert piece.hash == hashlib.sha256(archive_bytes[start:start + piece.length]).digest()[:16]


def test_delta_prints_what_an_update_would_download(tmp_path, signing_key):
    layout = {**{f"assets/{number}.bin": random.Random(number).randbytes(20_000) for number in range(20)},
              "main.py": "print(1)\n"}
    pack(signing_key, make_tree(tmp_path / "a", layout), tmp_path / "A", version="1.0.0")
    pack(signing_key, make_tree(tmp_path / "b", {**layout, "main.py": "print(2)\n"}), tmp_path / "B", version="1.1.0")
    pack(signing_key, make_tree(tmp_path / "c", {"other.py": "x = 1\n"}), tmp_path / "C", version="1.2.0")

    small = run_release_tool_cleanly("delta", tmp_path / "A" / "bundle.zip", tmp_path / "B" / "bundle.zip").stdout
    size = (tmp_path / "B" / "bundle.zip").stat().st_size
    index = (tmp_path / "B" / "bundle.index").stat().st_size
    lines = dict(line.split(": ", 1) for line in small.splitlines())
    assert lines["index"] == f"{index} bytes"
    fetched = int(lines["ranges"].split()[0])
    assert 0 < fetched < 1000
    assert lines["download"] == f"{index + fetched} bytes ({100 * (index + fetched) / size:.2f}% of the archive)"

    whole = run_release_tool_cleanly("delta", tmp_path / "A" / "bundle.zip", tmp_path / "C" / "bundle.zip").stdout
    assert whole.splitlines()[-1].endswith("; the whole archive, as too much changed)")
