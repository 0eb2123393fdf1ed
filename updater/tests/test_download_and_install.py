"""download_and_install against the real update service: a good install, every
failure with its sentence and last_error, the size cap at its edges, progress
reports, the folder already in place (healthy, or one whose start failed),
and overlapping calls."""

from __future__ import annotations

import dataclasses
import json
import os
import ssl
import threading
import zipfile
from collections.abc import Callable
from dataclasses import dataclass

import pytest
from update_service.testing import Fault, TestingUpdateService

import tavo_updater
from corvane_testing.file_trees import tree_snapshot
from corvane_testing.release_tool import SigningKey
from corvane_testing.signed_releases import (APP, RUNTIME, Catalogue, Releases, default_files, install_release,
                                             manifest_text, work_areas, zip_bytes)

NEW_VERSION = "1.5"
EARLIER = "an earlier failure"


@dataclass
class Scene:
    """One updater, its service and the releases the service offers."""

    updater: tavo_updater.Updater
    service: TestingUpdateService
    catalogue: Catalogue
    releases: Releases
    key: SigningKey

    def offer(self, **changes: object) -> None:
        """Changes fields of the offer the last check stored."""
        self.updater._last_info = dataclasses.replace(self.updater._last_info, **changes)

    def publish_archive(self, archive_bytes: bytes, version: str = NEW_VERSION, **record: object) -> dict:
        return self.catalogue.publish_archive(self.key, self.releases, archive_bytes, version, **record)

    def bundle_requests(self) -> int:
        return sum(request.kind == "bundle" for request in self.service.requests)


@pytest.fixture
def scene(make_client, service, catalogue, releases, signing_key) -> Scene:
    return Scene(make_client(), service, catalogue, releases, signing_key)


def big_files(version: str, size: int = 200_000) -> dict[str, str | bytes]:
    """The default program plus an incompressible asset, so that the archive
    takes several chunks to download."""
    return {**default_files(version), "assets/noise.bin": os.urandom(size)}


def expect_update_error(call: Callable[[], object], message: str) -> tavo_updater.UpdateError:
    with pytest.raises(tavo_updater.UpdateError) as raised:
        call()
    assert raised.value.args == (message,)
    return raised.value


# -- a good install ----------------------------------------------------------------------

def test_install_from_a_check(scene, data_dir):
    release = scene.releases.pack(scene.key, NEW_VERSION, big_files(NEW_VERSION))
    scene.catalogue.publish(release)
    scene.updater.last_error = EARLIER

    assert scene.updater.download_and_install() == NEW_VERSION

    folder = data_dir / "updates" / NEW_VERSION
    assert scene.updater._verified(folder)
    assert json.loads((folder / ".verified").read_text(encoding="utf-8")) == {
        "sha256": release.record["sha256"], "signature": release.record["signature"]}
    assert (folder / ".verified").read_text(encoding="utf-8") == json.dumps(
        {"sha256": release.record["sha256"], "signature": release.record["signature"]})
    assert (folder / ".bundle.zip").read_bytes() == release.archive.read_bytes()
    assert (folder / "notes_app" / "__init__.py").read_text() == f"VERSION = {NEW_VERSION!r}\n"
    assert scene.updater.last_error is None
    assert work_areas(data_dir) == []
    assert sorted(path.name for path in data_dir.iterdir()) == ["update_state.json", "updates"]
    assert [request.kind for request in scene.service.requests] == ["check", "bundle"]
    bundle_request = scene.service.requests[1]
    assert bundle_request.headers["User-Agent"] == "notes/1.3 tavo_updater/1.2.0 (linux)"
    assert "Accept" not in bundle_request.headers


def test_offer_in_hand_needs_no_check(scene, opened_requests):
    scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION))
    scene.updater.check()
    # An offer that is not "available" (say, served from the cache) still installs.
    scene.offer(update_available=False, sha256=scene.updater._last_info.sha256.upper())
    opened_requests.clear()
    assert scene.updater.download_and_install() == NEW_VERSION
    assert [request.url for request in opened_requests] == [scene.updater._last_info.bundle_url]
    assert opened_requests[0].timeout == 10 and opened_requests[0].context is scene.updater._ssl_context
    assert [request.kind for request in scene.service.requests] == ["check", "bundle"]


def test_install_trims_to_the_two_newest_versions(scene, data_dir):
    for version in ("1.2", "1.4", "1.4.5"):
        install_release(data_dir / "updates", scene.releases.pack(scene.key, version))
    scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION))
    scene.updater.download_and_install()
    assert sorted(path.name for path in (data_dir / "updates").iterdir()) == ["1.4.5", NEW_VERSION]


def test_progress_reports_every_written_chunk(scene, data_dir):
    release = scene.releases.pack(scene.key, NEW_VERSION, big_files(NEW_VERSION, 300_000))
    size = scene.catalogue.publish(release)["size"]
    reports = []

    def progress(done, total):
        [work_area] = work_areas(data_dir)
        reports.append((done, total, (work_area / "bundle.zip").exists()))

    scene.updater.download_and_install(progress)
    assert [total for _, total, _ in reports] == [size] * len(reports)
    assert all(written for _, _, written in reports)
    done = [0] + [done for done, _, _ in reports]
    assert done[-1] == size and len(reports) >= size // 65536
    assert all(0 < later - earlier <= 65536 for earlier, later in zip(done, done[1:]))


def test_falsy_progress_callback_is_not_called(scene):
    scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION))
    scene.updater.check()
    assert scene.updater.download_and_install(0) == NEW_VERSION


# -- the size cap -------------------------------------------------------------------------

def test_size_given_as_integer_text_is_accepted(scene):
    record = scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION))
    scene.updater.check()
    scene.offer(size=str(record["size"]))
    reports = []
    scene.updater.download_and_install(lambda done, total: reports.append(total))
    assert set(reports) == {record["size"]}


@pytest.mark.parametrize(("announced_below_actual", "outcome"), [
    (1048576, NEW_VERSION),        # actual size = announced + 1 MiB: exactly the cap
    (1048577, "too large"),        # one byte more than the cap
])
def test_cap_is_the_announced_size_plus_one_mebibyte(scene, announced_below_actual, outcome):
    """The offer announces less than the real archive, so the real archive
    meets the cap exactly or passes it by one byte."""
    release = scene.releases.pack(scene.key, NEW_VERSION, big_files(NEW_VERSION, 1_200_000))
    actual = scene.catalogue.publish(release)["size"]
    scene.updater.check()
    scene.offer(size=actual - announced_below_actual)
    if outcome == "too large":
        expect_update_error(scene.updater.download_and_install, "Berkas pembaruan terlalu besar.")
    else:
        assert scene.updater.download_and_install() == outcome


def test_no_announced_size_allows_more_than_any_announced_cap(scene):
    """Without a size only the 300 MiB limit applies (its edges are checked
    natively: a test cannot download 300 MiB)."""
    release = scene.releases.pack(scene.key, NEW_VERSION, big_files(NEW_VERSION, 1_500_000))
    scene.catalogue.publish(release)
    scene.updater.check()
    scene.offer(size=None)
    totals = []
    assert scene.updater.download_and_install(lambda done, total: totals.append(total)) == NEW_VERSION
    assert set(totals) == {None}


def test_size_zero_counts_as_no_size(scene):
    scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION))
    scene.updater.check()
    scene.offer(size=0)
    totals = []
    scene.updater.download_and_install(lambda done, total: totals.append(total))
    assert set(totals) == {None}


# -- every failure -----------------------------------------------------------------------

UNCHANGED = object()


@dataclass(frozen=True)
class Failure:
    message: str
    # Publishes what the service offers; by default a good release NEW_VERSION.
    publish: Callable[[Scene], object] | None = None
    # Runs after the check: spoils the offer or the service's next answer.
    spoil: Callable[[Scene], object] | None = None
    # What last_error holds afterwards: UNCHANGED, or a prefix of its text.
    last_error: object = UNCHANGED
    # Whether the bundle may have been requested at all.
    downloads: bool = True
    check_first: bool = True


def publish_good(scene: Scene) -> None:
    scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION))


def publish_big(scene: Scene) -> None:
    scene.catalogue.publish(scene.releases.pack(scene.key, NEW_VERSION, big_files(NEW_VERSION)))


def publish_packed_as(scene: Scene, **pack_options) -> None:
    """A bundle packed for another app, version or runtime, offered as this
    app's NEW_VERSION."""
    version = pack_options.pop("version", NEW_VERSION)
    release = scene.releases.pack(scene.key, version, **pack_options)
    scene.catalogue.publish(release, app=APP, version=NEW_VERSION, runtime=RUNTIME)


def publish_with_manifest(scene: Scene, manifest: str | bytes | None, *extra_members) -> None:
    members = [("main.py", "print('hi')\n"), *extra_members]
    if manifest is not None:
        members.append(("bundle.json", manifest))
    scene.publish_archive(zip_bytes(members))


def signature_of_other_archive(scene: Scene) -> str:
    other = scene.releases.crafted(scene.key, zip_bytes({"other.py": "x = 1\n"}))
    return other.record["signature"]


FAILURES = {
    "no-offer": Failure("Pembaruan belum tersedia. Coba lagi nanti.",
                        publish=lambda s: s.catalogue.channel(platforms=["macos"]),
                        last_error=None, downloads=False, check_first=False),
    "no-offer-service-down": Failure("Pembaruan belum tersedia. Coba lagi nanti.",
                                     publish=lambda s: s.service.inject(Fault.http_status(503), match="check"),
                                     last_error="HTTP 503", downloads=False, check_first=False),
    "offer-without-signature": Failure("Pembaruan belum tersedia. Coba lagi nanti.",
                                       spoil=lambda s: s.offer(signature=""), downloads=False),
    "plain-http": Failure("Alamat pembaruan tidak aman.",
                          spoil=lambda s: s.offer(bundle_url=s.updater._last_info.bundle_url.replace(
                              "https:", "http:")), downloads=False),
    "unparsable-address": Failure("Alamat pembaruan tidak aman.",
                                  spoil=lambda s: s.offer(bundle_url="https://[::1/bundle.zip"), downloads=False),
    "port-no-number": Failure("Alamat pembaruan tidak aman.",
                              spoil=lambda s: s.offer(bundle_url="https://127.0.0.1:https/b.zip"),
                              downloads=False),
    "address-no-text": Failure("Alamat pembaruan tidak aman.", spoil=lambda s: s.offer(bundle_url=["https://x"]),
                               downloads=False),
    "version-leaves-updates": Failure("Berkas pembaruan tidak aman.",
                                      spoil=lambda s: s.offer(latest_version="../escape"), downloads=False),
    "version-is-parent": Failure("Berkas pembaruan tidak aman.", spoil=lambda s: s.offer(latest_version=".."),
                                 downloads=False),
    "size-text": Failure("Ukuran pembaruan tidak valid.", spoil=lambda s: s.offer(size="besar"), downloads=False),
    "size-negative": Failure("Ukuran pembaruan tidak valid.", spoil=lambda s: s.offer(size=-1), downloads=False),
    "size-over-300MiB": Failure("Ukuran pembaruan tidak valid.", spoil=lambda s: s.offer(size=314572801),
                                downloads=False),
    "size-infinite": Failure("Ukuran pembaruan tidak valid.", spoil=lambda s: s.offer(size=float("inf")),
                             downloads=False),
    "size-list": Failure("Ukuran pembaruan tidak valid.", spoil=lambda s: s.offer(size=[1]), downloads=False),
    "body-over-cap": Failure("Berkas pembaruan terlalu besar.",
                             spoil=lambda s: s.service.inject(Fault.larger_than_size(1048577), match="bundle")),
    "body-at-cap-but-padded": Failure("Berkas pembaruan tidak cocok.",
                                      spoil=lambda s: s.service.inject(Fault.larger_than_size(1048576),
                                                                       match="bundle")),
    "tampered": Failure("Berkas pembaruan tidak cocok.",
                        spoil=lambda s: s.service.inject(Fault.tampered(), match="bundle")),
    "digest-no-text": Failure("Berkas pembaruan tidak cocok.", spoil=lambda s: s.offer(sha256=12345)),
    "signature-of-other-digest": Failure("Tanda tangan pembaruan tidak valid.",
                                         spoil=lambda s: s.offer(signature=signature_of_other_archive(s))),
    "signature-not-base64": Failure("Tanda tangan pembaruan tidak valid.",
                                    spoil=lambda s: s.offer(signature="c2ln*w==")),
    "signature-wrong-key": Failure("Tanda tangan pembaruan tidak valid.",
                                   publish=lambda s: s.catalogue.publish(
                                       s.releases.pack(s.releases.keygen(), NEW_VERSION))),
    "signature-no-text": Failure("Tanda tangan pembaruan tidak valid.", spoil=lambda s: s.offer(signature=7)),
    "unsafe-member": Failure("Berkas pembaruan tidak aman.",
                             publish=lambda s: publish_with_manifest(s, manifest_text(NEW_VERSION),
                                                                     ("../evil.py", "x\n"))),
    "marker-member": Failure("Berkas pembaruan tidak aman.",
                             publish=lambda s: publish_with_manifest(s, manifest_text(NEW_VERSION),
                                                                     (".verified", "{}"))),
    "not-a-zip": Failure("Berkas pembaruan rusak.", publish=lambda s: s.publish_archive(b"PK but not a zip")),
    "member-crc-broken": Failure("Berkas pembaruan rusak.", publish=lambda s: s.publish_archive(
        broken_crc_archive())),
    "manifest-missing": Failure("Isi pembaruan tidak valid.", publish=lambda s: publish_with_manifest(s, None)),
    "manifest-not-json": Failure("Isi pembaruan tidak valid.",
                                 publish=lambda s: publish_with_manifest(s, "{app: notes")),
    "manifest-not-utf8": Failure("Isi pembaruan tidak valid.",
                                 publish=lambda s: publish_with_manifest(s, b'{"app": "\xff"}')),
    "manifest-no-object": Failure("Isi pembaruan tidak valid.",
                                  publish=lambda s: publish_with_manifest(s, '["notes", "1.5", 3]')),
    "manifest-other-app": Failure("Pembaruan bukan untuk aplikasi ini.",
                                  publish=lambda s: publish_packed_as(s, app="catatan")),
    "manifest-other-version": Failure("Pembaruan bukan untuk aplikasi ini.",
                                      publish=lambda s: publish_packed_as(s, version="1.6")),
    "manifest-other-runtime": Failure("Pembaruan bukan untuk aplikasi ini.",
                                      publish=lambda s: publish_packed_as(s, runtime=2)),
    "manifest-runtime-as-text": Failure("Pembaruan bukan untuk aplikasi ini.",
                                        publish=lambda s: publish_with_manifest(
                                            s, manifest_text(NEW_VERSION, runtime=str(RUNTIME)))),
    "manifest-without-app": Failure("Pembaruan bukan untuk aplikasi ini.",
                                    publish=lambda s: publish_with_manifest(
                                        s, json.dumps({"version": NEW_VERSION, "runtime": RUNTIME}))),
    "http-status": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                           spoil=lambda s: s.service.inject(Fault.http_status(503), match="bundle"),
                           last_error="HTTP 503"),
    "bundle-gone": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                           spoil=lambda s: s.offer(bundle_url=s.updater._last_info.bundle_url.replace(
                               "1.5", "9.9")),
                           last_error="HTTP 404"),
    "service-down": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                            spoil=lambda s: s.service.stop(), last_error="URLError: [Errno 111]"),
    "stalls-mid-body": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                               spoil=lambda s: s.service.inject(Fault.stall(seconds=5, after_bytes=100),
                                                                match="bundle"),
                               last_error="TimeoutError: The read operation timed out"),
    "cut-at-chunk-boundary": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                                     publish=lambda s: publish_big(s),
                                     spoil=lambda s: s.service.inject(Fault.close_mid_body(after_bytes=65536),
                                                                      match="bundle"),
                                     last_error="URLError: retrieval incomplete: got only 65536 out of "),
    "cut-inside-tls-record": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                                     publish=lambda s: publish_big(s),
                                     spoil=lambda s: s.service.inject(Fault.cut_in_record(after_bytes=100_000),
                                                                      match="bundle"),
                                     last_error="URLError: retrieval incomplete: got only 100000 out of "),
    "redirect-to-plain-http": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                                      spoil=lambda s: s.service.inject(
                                          Fault.redirect("http://127.0.0.1:1/bundle.zip"), match="bundle"),
                                      last_error="URLError: redirect to an address that is not HTTPS refused: "
                                                 "http://127.0.0.1:1/bundle.zip"),
    "cut-mid-body": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                            spoil=lambda s: s.service.inject(Fault.close_mid_body(after_bytes=100),
                                                             match="bundle"),
                            last_error="URLError: retrieval incomplete: got only 100 out of "),
    "untrusted-certificate": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                                     spoil=lambda s: setattr(s.updater, "_ssl_context",
                                                             ssl.create_default_context()),
                                     last_error="URLError: [SSL: CERTIFICATE_VERIFY_FAILED]"),
    "updates-dir-is-a-file": Failure("Pembaruan tidak dapat diunduh. Periksa koneksi internet.",
                                     spoil=lambda s: block_updates_dir(s),
                                     last_error="FileExistsError: [Errno 17] File exists: "),
}


def broken_crc_archive() -> bytes:
    stored = zipfile.ZipInfo("data.bin")
    archive = bytearray(zip_bytes([("bundle.json", manifest_text(NEW_VERSION)), (stored, b"A" * 4096)]))
    archive[archive.index(b"A" * 4096) + 7] ^= 0xFF
    return bytes(archive)


def block_updates_dir(scene: Scene) -> None:
    updates_dir = scene.updater.updates_dir
    for path in sorted(updates_dir.rglob("*"), reverse=True):
        path.rmdir() if path.is_dir() else path.unlink()
    updates_dir.rmdir()
    updates_dir.write_text("not a folder", encoding="utf-8")


@pytest.mark.usefixtures("short_timeout")
@pytest.mark.parametrize("failure", FAILURES.values(), ids=FAILURES.keys())
def test_failure(scene, data_dir, failure: Failure):
    # An installed older version that no failure may touch.
    install_release(data_dir / "updates", scene.releases.pack(scene.key, "1.4"))
    (failure.publish or publish_good)(scene)
    if failure.check_first:
        scene.updater.check()
        assert scene.updater.last_error is None
    if failure.spoil:
        failure.spoil(scene)
    updates_before = tree_snapshot(data_dir / "updates")
    scene.updater.last_error = EARLIER if failure.last_error is UNCHANGED else None
    bundle_requests_before = None if failure.downloads else scene.bundle_requests()

    expect_update_error(scene.updater.download_and_install, failure.message)

    if failure.last_error is UNCHANGED:
        assert scene.updater.last_error == EARLIER
    elif failure.last_error is None:
        assert scene.updater.last_error is None
    else:
        assert scene.updater.last_error.startswith(failure.last_error)
    assert work_areas(data_dir) == []
    assert tree_snapshot(data_dir / "updates") == updates_before
    if bundle_requests_before is not None:
        assert scene.bundle_requests() == bundle_requests_before


def test_network_failure_keeps_its_cause(scene):
    publish_good(scene)
    scene.updater.check()
    scene.service.inject(Fault.http_status(502), match="bundle")
    error = expect_update_error(scene.updater.download_and_install,
                                "Pembaruan tidak dapat diunduh. Periksa koneksi internet.")
    assert isinstance(error.__cause__, tavo_updater.HTTPError) and error.__cause__.code == 502


def test_redirect_within_https_is_followed(scene):
    publish_good(scene)
    scene.updater.check()
    scene.service.inject(Fault.redirect(scene.updater._last_info.bundle_url, status=307), match="bundle")
    assert scene.updater.download_and_install() == NEW_VERSION
    assert scene.bundle_requests() == 2


def test_plain_http_creates_nothing(scene, data_dir):
    publish_good(scene)
    scene.updater.check()
    scene.offer(bundle_url="http://127.0.0.1:1/bundle.zip")
    before = tree_snapshot(data_dir)
    expect_update_error(scene.updater.download_and_install, "Alamat pembaruan tidak aman.")
    assert tree_snapshot(data_dir) == before


def test_other_failures_propagate_after_removing_the_work_area(scene, data_dir):
    publish_good(scene)
    scene.updater.check()

    def failing_progress(done, total):
        raise LookupError("the app's progress view is gone")

    with pytest.raises(LookupError):
        scene.updater.download_and_install(failing_progress)
    assert work_areas(data_dir) == []


# -- a version folder already in place --------------------------------------------------------

@pytest.mark.usefixtures("isolated_sys_path")
def test_verified_folder_of_the_same_version_is_left_alone(scene, make_updater, data_dir):
    release = scene.releases.pack(scene.key, NEW_VERSION)
    scene.catalogue.publish(release)
    for version in ("1.2", "1.4"):
        install_release(data_dir / "updates", scene.releases.pack(scene.key, version))
    installed = install_release(data_dir / "updates", release)
    before = tree_snapshot(installed)
    inode = installed.stat().st_ino
    scene.updater.check()
    scene.updater.last_error = EARLIER

    assert scene.updater.download_and_install() == NEW_VERSION
    assert installed.stat().st_ino == inode and tree_snapshot(installed) == before
    assert sorted(path.name for path in (data_dir / "updates").iterdir()) == ["1.2", "1.4", NEW_VERSION]
    assert scene.updater.last_error == EARLIER
    assert work_areas(data_dir) == []
    assert make_updater().activate() == NEW_VERSION


@pytest.mark.parametrize("stale", ["damaged-folder", "empty-folder", "file", "dangling-link", "link-to-folder"])
def test_stale_entry_of_the_same_version_is_replaced(scene, data_dir, tmp_path, stale):
    release = scene.releases.pack(scene.key, NEW_VERSION)
    scene.catalogue.publish(release)
    updates_dir = data_dir / "updates"
    target = updates_dir / NEW_VERSION
    if stale == "damaged-folder":
        install_release(updates_dir, release)
        (target / "main.py").write_text("changed after install\n", encoding="utf-8")
    elif stale == "empty-folder":
        target.mkdir(parents=True)
    else:
        updates_dir.mkdir(parents=True)
        if stale == "file":
            target.write_text("in the way\n", encoding="utf-8")
        else:
            elsewhere = install_release(tmp_path / "elsewhere", release)
            target.symlink_to(elsewhere if stale == "link-to-folder" else tmp_path / "missing")

    assert scene.updater.download_and_install() == NEW_VERSION
    assert target.is_dir() and not target.is_symlink() and scene.updater._verified(target)
    if stale == "link-to-folder":
        assert (tmp_path / "elsewhere" / NEW_VERSION / "main.py").is_file()  # the link's target is kept


# -- a version folder whose start failed ---------------------------------------------------
#
# The next start never chooses a folder marked ".bad", nor one left
# ".booting" (it marks it bad). Reporting such a folder as installed would
# promise a version that the app does not run.

START_MARKS = {
    "failed": {".bad": "startup failed\n"},
    "unconfirmed": {".booting": "booting\n"},
    "both": {".booting": "booting\n", ".bad": "startup failed\n"},
}


def offer_beside_a_marked_copy(scene: Scene, data_dir, marks: dict[str, str]):
    """Installs 1.2 and 1.4, and the offered release NEW_VERSION with the
    start markers `marks`; checks. Returns NEW_VERSION's folder."""
    release = scene.releases.pack(scene.key, NEW_VERSION)
    scene.catalogue.publish(release)
    for version in ("1.2", "1.4"):
        install_release(data_dir / "updates", scene.releases.pack(scene.key, version))
    marked = install_release(data_dir / "updates", release)
    for name, text in marks.items():
        (marked / name).write_text(text, encoding="utf-8")
    scene.updater.check()
    return marked


@pytest.mark.usefixtures("isolated_sys_path")
@pytest.mark.parametrize("marks", START_MARKS.values(), ids=START_MARKS.keys())
def test_a_copy_whose_start_failed_is_replaced_by_a_fresh_install_that_the_next_start_runs(
        scene, make_updater, data_dir, marks):
    marked = offer_beside_a_marked_copy(scene, data_dir, marks)
    old_inode = marked.stat().st_ino
    scene.updater.last_error = EARLIER

    assert scene.updater.download_and_install() == NEW_VERSION
    assert scene.bundle_requests() == 1
    assert marked.stat().st_ino != old_inode
    assert sorted(path.name for path in marked.iterdir() if path.name.startswith(".")) == [".bundle.zip", ".verified"]
    assert scene.updater._verified(marked)
    # The rest of a completed install: trimmed, last_error cleared, no work area left.
    assert sorted(path.name for path in (data_dir / "updates").iterdir()) == ["1.4", NEW_VERSION]
    assert scene.updater.last_error is None
    assert work_areas(data_dir) == []
    assert make_updater().activate() == NEW_VERSION


@pytest.mark.usefixtures("isolated_sys_path")
@pytest.mark.parametrize("fault, message", [
    (Fault.http_status(503), "Pembaruan tidak dapat diunduh. Periksa koneksi internet."),
    (Fault.tampered(), "Berkas pembaruan tidak cocok."),
], ids=["network", "tampered"])
def test_a_failed_reinstall_leaves_the_failed_copy_as_it_was(scene, make_updater, data_dir, fault, message):
    offer_beside_a_marked_copy(scene, data_dir, START_MARKS["failed"])
    before = tree_snapshot(data_dir / "updates")
    scene.service.inject(fault, match="bundle")

    expect_update_error(scene.updater.download_and_install, message)
    assert tree_snapshot(data_dir / "updates") == before
    assert work_areas(data_dir) == []
    assert make_updater().activate() == "1.4"


# -- overlapping installs -------------------------------------------------------------------

def test_overlapping_installs_run_one_after_the_other(scene, data_dir):
    release = scene.releases.pack(scene.key, NEW_VERSION, big_files(NEW_VERSION, 400_000))
    scene.catalogue.publish(release)
    scene.updater.check()
    # Slow chunks give the second call time to arrive while the first runs.
    scene.service.inject(Fault.chunk_delay(0.05), match="bundle", times=2)
    events: list[str] = []
    results: dict[str, object] = {}
    first_progress = threading.Event()

    def install(name: str) -> None:
        def progress(done, total):
            events.append(name)
            first_progress.set()
        try:
            results[name] = scene.updater.download_and_install(progress)
        except BaseException as error:  # reported by the assertions below
            results[name] = error

    first = threading.Thread(target=install, args=("first",))
    first.start()
    assert first_progress.wait(30)
    second = threading.Thread(target=install, args=("second",))
    second.start()
    first.join(60)
    second.join(60)

    assert results == {"first": NEW_VERSION, "second": NEW_VERSION}
    # Every progress report of the first install precedes every one of the second.
    assert events == sorted(events, key=["first", "second"].index) and events[-1] == "second"
    assert scene.updater._verified(data_dir / "updates" / NEW_VERSION)
    assert work_areas(data_dir) == []


def test_install_started_from_its_own_progress_callback_is_refused(scene, data_dir):
    publish_good(scene)
    scene.updater.check()
    refusals = []

    def progress(done, total):
        if not refusals:
            with pytest.raises(RuntimeError, match="already running on this thread") as refused:
                scene.updater.download_and_install()
            refusals.append(refused.value)

    assert scene.updater.download_and_install(progress) == NEW_VERSION
    assert len(refusals) == 1
    assert len(work_areas(data_dir)) == 0
