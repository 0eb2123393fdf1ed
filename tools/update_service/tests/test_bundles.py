"""Bundle downloads: byte-exact, announced, and only ever a release's archive."""

from __future__ import annotations

import email
import hashlib
import os

import pytest

from corvane_testing.file_trees import random_bytes
from update_service.testing import Fault


@pytest.fixture
def notes(maker):
    # Incompressible content makes an archive of several 64 KiB chunks.
    return maker.make("notes", "1.2.0", files={"main.py": b"print('hi')\n", "assets/blob.bin": random_bytes(300_000)})


def test_bundle_arrives_byte_exact_with_content_length(client, service, maker, notes):
    answer = client.get(service.bundle_url("notes", "1.2.0"))

    on_disk = (maker.releases / "notes" / "1.2.0" / "bundle.zip").read_bytes()
    assert answer.status == 200
    assert answer.headers["Content-Type"] == "application/zip"
    assert int(answer.headers["Content-Length"]) == notes["size"] == len(on_disk)
    assert answer.body == on_disk
    assert hashlib.sha256(answer.body).hexdigest() == notes["sha256"]


def test_unknown_app_or_version_is_404(client, notes):
    assert client.get("/bundles/notes/9.9.9/bundle.zip").status == 404
    assert client.get("/bundles/ghost/1.2.0/bundle.zip").status == 404


@pytest.fixture
def secrets_around(tmp_path, maker, notes):
    """Files a request must never reach: one outside the releases folder,
    a symbolic link leading there, and non-archive files inside it."""
    outside = tmp_path / "outside"
    (outside / "1.2.0").mkdir(parents=True)
    (outside / "1.2.0" / "bundle.zip").write_bytes(b"SECRET outside archive")
    (outside / "1.2.0" / "release.json").write_bytes((maker.releases / "notes" / "1.2.0" / "release.json").read_bytes())
    (outside / "secret.txt").write_bytes(b"SECRET text")
    os.symlink(outside, maker.releases / "linked")
    os.symlink(outside / "1.2.0", maker.releases / "notes" / "1.2.1")
    (maker.releases / "notes" / "notes.txt").write_bytes(b"SECRET inside")
    return outside


@pytest.mark.parametrize(
    "target",
    [
        "/bundles/../outside/secret.txt",
        "/bundles/notes/1.2.0/../../../outside/secret.txt",
        "/bundles/%2e%2e/outside/bundle.zip",
        "/bundles/notes/%2e%2e%2f%2e%2e%2foutside%2f1.2.0/bundle.zip",
        "/bundles/..%2Foutside/1.2.0/bundle.zip",
        "/bundles/%252e%252e/outside/bundle.zip",
        "/bundles/%2Ftmp/1.2.0/bundle.zip",
        "/bundles//1.2.0/bundle.zip",
        "/bundles/notes/./bundle.zip",
        "/bundles/notes/1.2.0/release.json",
        "/bundles/notes/1.2.0/bundle.zip%00.txt",
        "/bundles/notes/1.2.0%00/bundle.zip",
        "/bundles/notes/notes.txt/bundle.zip",
        "/bundles/linked/1.2.0/bundle.zip",
        "/bundles/notes/1.2.1/bundle.zip",
        "/bundles/notes/1.2.0/bundle.zip/extra",
        "/bundles/notes/1.2.0\\..\\..\\outside/bundle.zip",
        "https://127.0.0.1/../outside/secret.txt",
    ],
)
def test_paths_that_escape_or_name_no_release_are_refused(client, secrets_around, target):
    answer = client.raw_get(target)

    assert answer.status in (400, 404)
    assert b"SECRET" not in answer.body


def test_version_folder_with_encoded_name_is_served(client, service, maker):
    release = maker.make("notes", "2.0.0+build.5")

    url = service.bundle_url("notes", "2.0.0+build.5")

    assert url.endswith("/bundles/notes/2.0.0%2Bbuild.5/bundle.zip")
    assert client.check("notes", "1.0").json()["latest"]["bundle_url"] == url
    assert len(client.get(url).body) == release["size"]


# -- range requests, as nginx answers them ---------------------------------------------

def _parts(answer) -> list[tuple[str, bytes]]:
    """The (Content-Range, data) parts of a multipart/byteranges answer."""
    message = email.message_from_bytes(b"Content-Type: " + answer.headers["Content-Type"].encode() + b"\r\n\r\n" + answer.body)
    return [(part["Content-Range"], part.get_payload(decode=True)) for part in message.get_payload()]


@pytest.mark.parametrize(
    ("header", "status", "expected"),
    [
        ("bytes=0-99", 206, [(0, 99)]),
        ("bytes=1000-", 206, [(1000, None)]),
        ("bytes=-500", 206, [(-500, None)]),
        ("bytes=0-9,100-199,5000-5000", 206, [(0, 9), (100, 199), (5000, 5000)]),
        ("bytes=0-9,999999999-", 206, [(0, 9)]),
        ("bytes=999999999-", 416, []),
        ("bytes=9-0", 200, None),
        ("lines=0-9", 200, None),
        ("bytes=x-y", 200, None),
    ],
)
def test_range_requests(client, service, maker, notes, header, status, expected):
    on_disk = (maker.releases / "notes" / "1.2.0" / "bundle.zip").read_bytes()
    size = len(on_disk)
    answer = client.get(service.bundle_url("notes", "1.2.0"), headers={"Range": header})
    assert answer.status == status
    if status == 200:
        assert answer.body == on_disk
        assert answer.headers["Accept-Ranges"] == "bytes"
        return
    if status == 416:
        assert answer.headers["Content-Range"] == f"bytes */{size}"
        return
    spans = [(size + first if first < 0 else first, size - 1 if last is None else last) for first, last in expected]
    wanted = [(f"bytes {first}-{last}/{size}", on_disk[first:last + 1]) for first, last in spans]
    if len(spans) == 1:
        assert answer.headers["Content-Range"] == wanted[0][0]
        assert answer.body == wanted[0][1]
    else:
        assert answer.headers["Content-Type"].startswith("multipart/byteranges; boundary=")
        assert _parts(answer) == wanted


def test_the_index_is_served_and_named_in_the_answer(client, service, maker, notes):
    index = (maker.releases / "notes" / "1.2.0" / "bundle.index").read_bytes()
    offer = client.check("notes", "1.0.0").json()["latest"]
    answer = client.get(offer["index_url"])
    assert (answer.status, answer.body) == (200, index)
    assert answer.body.startswith(b"TAVOIDX1")


def test_a_release_without_index_offers_none(client, service, maker, notes):
    (maker.releases / "notes" / "1.2.0" / "bundle.index").unlink()
    maker.make("notes", "1.3.0")
    (maker.releases / "notes" / "1.3.0" / "bundle.index").unlink()
    assert "index_url" not in client.check("notes", "1.0.0").json()["latest"]
    assert client.get("/bundles/notes/1.3.0/bundle.index").status == 404


@pytest.mark.parametrize(("fault", "status", "content_range"), [
    (Fault.ignore_ranges(), 200, None),
    (Fault.wrong_range(), 206, "bytes 11-20/{size}"),
])
def test_range_faults(client, service, maker, notes, fault, status, content_range):
    on_disk = (maker.releases / "notes" / "1.2.0" / "bundle.zip").read_bytes()
    service.inject(fault, match="bundle")
    answer = client.get(service.bundle_url("notes", "1.2.0"), headers={"Range": "bytes=10-19"})
    assert answer.status == status
    if content_range is None:
        assert answer.body == on_disk
    else:
        assert answer.headers["Content-Range"] == content_range.format(size=len(on_disk))
        assert answer.body == on_disk[11:21]
