"""download_and_install when the offer names an index and a verified
archive of an installed version is on disk: it fetches the index and only
the pieces it lacks, with range requests, against the real update service;
and every way that path can go wrong (the table below) ends in one full
download within the same call, or in the sentence a full download gives."""

from __future__ import annotations

import hashlib
import json
import os
import random
import shutil
import ssl
import sys
import types
import urllib.request
from dataclasses import dataclass
from pathlib import Path

import pytest
from update_service.testing import Fault

import tavo_updater
from corvane_testing.bundle_index import read_index, write_index
from corvane_testing.signed_releases import default_files, install_release, work_areas

HELD_VERSION = "1.4"
NEW_VERSION = "1.5"
# Enough files that the pieces that did not change outweigh the index.
FILE_COUNT = 60


def program_files(version: str, changed: str) -> dict[str, str | bytes]:
    rng = random.Random(5)
    files: dict[str, str | bytes] = dict(default_files(version))
    for number in range(FILE_COUNT):
        files[f"assets/part{number:02d}.bin"] = rng.randbytes(8000)
    files["notes_app/changing.py"] = changed
    return files


@dataclass
class Scene:
    updater: tavo_updater.Updater
    service: object
    new_archive: Path
    index_bytes: bytes
    bundle_path: str
    index_path: str
    new_folder: Path

    def bundle_requests(self) -> list:
        return [r for r in self.service.requests if r.path == self.bundle_path]

    def index_requests(self) -> list:
        return [r for r in self.service.requests if r.path == self.index_path]


@pytest.fixture
def scene(make_client, service, catalogue, releases, signing_key, data_dir) -> Scene:
    held = releases.pack(signing_key, HELD_VERSION, program_files(HELD_VERSION, "VALUE = 1\n"))
    new = releases.pack(signing_key, NEW_VERSION, program_files(NEW_VERSION, "VALUE = 2  # changed\n"))
    install_release(data_dir / "updates", held)
    catalogue.publish(new, with_index=True)
    updater = make_client(HELD_VERSION)
    offer = updater.check()
    assert offer.latest_version == NEW_VERSION, updater.last_error
    bundle_path = "/bundles/notes/1.5/bundle.zip"
    return Scene(updater, service, new.archive, new.archive.with_name("bundle.index").read_bytes(),
                 bundle_path, bundle_path.replace("bundle.zip", "bundle.index"),
                 data_dir / "updates" / NEW_VERSION)


def assert_installed(scene: Scene, data_dir: Path) -> None:
    assert scene.updater._verified(scene.new_folder)
    assert (scene.new_folder / ".bundle.zip").read_bytes() == scene.new_archive.read_bytes()
    assert scene.updater.last_error is None
    assert work_areas(data_dir) == []


def test_only_the_changed_pieces_are_fetched(scene, data_dir):
    reports = []
    assert scene.updater.download_and_install(lambda done, total: reports.append((done, total))) == NEW_VERSION
    assert_installed(scene, data_dir)

    assert len(scene.index_requests()) == 1
    (ranged,) = scene.bundle_requests()
    # The changed module and the manifest, their central entries and the end
    # record, in one request.
    assert ranged.headers["Range"].startswith("bytes=")
    assert ranged.headers["Range"].count(",") == 4
    fetched, total = reports[-1]
    assert fetched == total
    assert [done for done, _ in reports] == sorted(done for done, _ in reports)
    archive_size = scene.new_archive.stat().st_size
    assert len(scene.index_bytes) < fetched < len(scene.index_bytes) + 2000
    assert fetched < archive_size / 10


def test_no_installed_archive_fetches_no_index(scene, data_dir):
    for folder in (data_dir / "updates").iterdir():
        (folder / ".bundle.zip").unlink()
    assert scene.updater.download_and_install() == NEW_VERSION
    assert_installed(scene, data_dir)
    assert scene.index_requests() == []
    assert [r.headers.get("Range") for r in scene.bundle_requests()] == [None]


def test_a_damaged_installed_archive_is_not_used(scene, data_dir):
    copy = data_dir / "updates" / HELD_VERSION / ".bundle.zip"
    data = bytearray(copy.read_bytes())
    data[100] ^= 0xFF
    copy.write_bytes(bytes(data))
    assert scene.updater.download_and_install() == NEW_VERSION
    assert_installed(scene, data_dir)
    assert [r.headers.get("Range") for r in scene.bundle_requests()] == [None]


# -- what goes wrong on the way: one full download each -----------------------------

def lying_offset(scene: Scene) -> bytes:
    """The real index, but the last central entry claims another header offset."""
    index = read_index(scene.index_bytes)
    last_central = max(i for i, piece in enumerate(index.pieces) if piece.central)
    return write_index(index.with_piece(last_central, header_offset=index.pieces[last_central].header_offset + 1))


def another_archives_index(scene: Scene) -> bytes:
    index = read_index(scene.index_bytes)
    return write_index(index.__class__(index.archive_size, hashlib.sha256(b"other").digest(), index.pieces))


def short_of_the_archive(scene: Scene) -> bytes:
    index = read_index(scene.index_bytes)
    return write_index(index.with_piece(0, length=index.pieces[0].length - 1))


@dataclass(frozen=True)
class Detour:
    # Which request is spoiled ("index" or "ranges") and how.
    spoiled: str
    fault: object  # a Fault, or a function of the scene giving the index's bytes
    # Requests of bundle.zip: the range request that failed (if it came
    # that far) and the full download.
    bundle_requests: int


DETOURS = {
    "index missing (404)": Detour("index", Fault.http_status(404), 1),
    "index malformed": Detour("index", Fault.substitute(b"TAVOIDX1 but nothing after"), 1),
    "index too large": Detour("index", Fault.substitute(bytes(8 * 1024 * 1024 + 1)), 1),
    "index of another archive": Detour("index", another_archives_index, 1),
    "index whose pieces miss a byte": Detour("index", short_of_the_archive, 1),
    "index cut short": Detour("index", Fault.close_mid_body(), 1),
    "index lying about a header offset": Detour("index", lying_offset, 2),
    "ranges ignored (200, whole file)": Detour("ranges", Fault.ignore_ranges(), 2),
    "wrong ranges": Detour("ranges", Fault.wrong_range(), 2),
    "ranges cut short": Detour("ranges", Fault.close_mid_body(), 2),
    "ranges cut in a TLS record": Detour("ranges", Fault.cut_in_record(), 2),
    "ranges tampered (digest mismatch)": Detour("ranges", Fault.tampered(), 2),
    "ranges answered 503": Detour("ranges", Fault.http_status(503), 2),
}


@pytest.mark.usefixtures("short_timeout")
@pytest.mark.parametrize("detour", DETOURS.values(), ids=DETOURS.keys())
def test_anything_wrong_ends_in_one_full_download(scene, data_dir, detour: Detour):
    fault = detour.fault
    if not isinstance(fault, Fault):
        fault = Fault.substitute(fault(scene))
    scene.service.inject(fault, match=scene.index_path if detour.spoiled == "index" else scene.bundle_path)
    reports = []
    assert scene.updater.download_and_install(lambda done, total: reports.append((done, total))) == NEW_VERSION
    assert_installed(scene, data_dir)

    requests = scene.bundle_requests()
    assert len(requests) == detour.bundle_requests
    # The last is the full download, as an updater without an index makes it.
    assert "Range" not in requests[-1].headers
    assert reports[-1] == (scene.new_archive.stat().st_size, scene.new_archive.stat().st_size)


def test_a_full_download_that_fails_after_the_detour_reports_as_today(scene, data_dir):
    scene.service.inject(Fault.close_mid_body(), match=scene.bundle_path)
    scene.service.inject(Fault.http_status(503), match=scene.bundle_path)
    with pytest.raises(tavo_updater.UpdateError) as raised:
        scene.updater.download_and_install()
    assert raised.value.args == ("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",)
    assert scene.updater.last_error == "HTTP 503"
    assert not scene.new_folder.exists()
    assert work_areas(data_dir) == []
    assert len(scene.bundle_requests()) == 2


def test_an_error_of_the_progress_callback_is_not_taken_for_a_detour(scene, data_dir):
    def failing(done, total):
        # The first report is the index's; this one comes from the ranges.
        if done > len(scene.index_bytes):
            raise KeyError("the app's own bug")

    with pytest.raises(KeyError):
        scene.updater.download_and_install(failing)
    assert len(scene.bundle_requests()) == 1
    assert not scene.new_folder.exists()
    assert work_areas(data_dir) == []


# -- older and newer sides ---------------------------------------------------------

def test_the_answer_names_the_index_in_a_member_older_updaters_ignore(scene, data_dir):
    answer = json.loads((data_dir / "update_state.json").read_text(encoding="utf-8"))
    index_url = answer["latest"].pop("index_url")
    assert index_url == scene.service.base_url + scene.index_path
    # The record an older updater made of the answer is the same with or
    # without the member.
    assert scene.updater._info(answer) == scene.updater._last_info
    # And what an older updater downloads, a GET without Range, is the whole archive.
    context = ssl.create_default_context(cafile=str(scene.service.ca_path))
    with urllib.request.urlopen(answer["latest"]["bundle_url"], context=context) as bundle:
        assert bundle.status == 200
        assert bundle.read() == scene.new_archive.read_bytes()


def test_an_index_url_that_is_not_https_is_not_fetched(scene, data_dir):
    cache = data_dir / "update_state.json"
    answer = json.loads(cache.read_text(encoding="utf-8"))
    answer["latest"]["index_url"] = answer["latest"]["index_url"].replace("https:", "http:")
    cache.write_text(json.dumps(answer), encoding="utf-8")
    assert scene.updater.download_and_install() == NEW_VERSION
    assert_installed(scene, data_dir)
    assert scene.index_requests() == []


def test_the_index_of_another_offer_in_the_cache_is_not_used(scene, data_dir):
    cache = data_dir / "update_state.json"
    answer = json.loads(cache.read_text(encoding="utf-8"))
    answer["latest"]["sha256"] = "0" * 64
    cache.write_text(json.dumps(answer), encoding="utf-8")
    assert scene.updater.download_and_install() == NEW_VERSION
    assert scene.index_requests() == []
    assert os.path.isdir(scene.new_folder)


# -- the first update after the install: the shipped archive ------------------------

@pytest.fixture
def shipped_program(scene, data_dir, tmp_path, monkeypatch) -> Path:
    """The held version as the app shipped it: no version folder, its
    archive beside the main module, as tavo_maker package leaves it."""
    held_folder = data_dir / "updates" / HELD_VERSION
    app_dir = tmp_path / "app"
    app_dir.mkdir()
    (held_folder / ".bundle.zip").rename(app_dir / ".shipped-bundle.zip")
    shutil.rmtree(held_folder)
    main = types.ModuleType("__main__")
    main.__file__ = str(app_dir / "main.pyc")
    monkeypatch.setitem(sys.modules, "__main__", main)
    return app_dir / ".shipped-bundle.zip"


def test_the_first_update_takes_the_pieces_of_the_shipped_archive(scene, data_dir, shipped_program):
    reports = []
    assert scene.updater.download_and_install(lambda done, total: reports.append(done)) == NEW_VERSION
    assert_installed(scene, data_dir)
    assert len(scene.index_requests()) == 1
    assert [r.headers.get("Range", "")[:6] for r in scene.bundle_requests()] == ["bytes="]
    assert reports[-1] < len(scene.index_bytes) + 2000


def test_a_damaged_piece_of_the_shipped_archive_is_fetched_instead(scene, data_dir, shipped_program):
    # The pieces are hashed as they lie on disk: a damaged one is simply not held.
    data = bytearray(shipped_program.read_bytes())
    data[200] ^= 0xFF
    shipped_program.write_bytes(bytes(data))
    reports = []
    assert scene.updater.download_and_install(lambda done, total: reports.append(done)) == NEW_VERSION
    assert_installed(scene, data_dir)
    assert [r.headers.get("Range", "")[:6] for r in scene.bundle_requests()] == ["bytes="]
    assert len(scene.index_bytes) + 8000 < reports[-1] < len(scene.index_bytes) + 10000
