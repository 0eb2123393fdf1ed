"""A disk that fills up during an install: at every write of the download,
the extraction, the copy of the archive and the markers, and at every
flush (strace fails one call at a time with ENOSPC in a child process), and
under a file-size limit. Each ends with the sentence of a failed download
and the disk's error in last_error, leaves no work area and, unless the
failure came after the rename that commits the new folder, no version
folder; the app still starts its previous version."""

from __future__ import annotations

import os
import shutil
from collections import Counter
from pathlib import Path

import pytest

from corvane_testing.file_trees import tree_snapshot
from corvane_testing.signed_releases import APP, RUNTIME, SHIPPED_VERSION, default_files, install_release, work_areas
from traced_child import WRITING_CALLS, runs_failing_each_call

OLD_VERSION = "1.4"
NEW_VERSION = "1.5"
CANNOT_DOWNLOAD = "Pembaruan tidak dapat diunduh. Periksa koneksi internet."


def new_files() -> dict[str, str | bytes]:
    """A program with an incompressible asset (a download of a few chunks) and
    one that unpacks to far more than the archive holds."""
    return {**default_files(NEW_VERSION), "assets/noise.bin": os.urandom(150_000),
            "assets/blank.bin": bytes(2_000_000)}


@pytest.fixture
def scene(releases, signing_key, catalogue, data_dir, make_client):
    install_release(data_dir / "updates", releases.pack(signing_key, OLD_VERSION))
    catalogue.publish(releases.pack(signing_key, NEW_VERSION, new_files()))
    make_client().check()


def child_config(data_dir: Path, signing_key, service) -> dict:
    return {"app": APP, "bundled_version": SHIPPED_VERSION, "runtime": RUNTIME,
            "public_key": signing_key.public_key_b64, "data_dir": str(data_dir), "mode": "install",
            "api_base": service.base_url, "ca_path": str(service.ca_path)}


def assert_nothing_changed(data_dir: Path, updates_before, updater) -> None:
    assert work_areas(data_dir) == []
    assert tree_snapshot(data_dir / "updates") == updates_before
    assert updater.activate() == OLD_VERSION
    updater.mark_healthy()


@pytest.mark.usefixtures("scene", "isolated_sys_path")
def test_disk_full_at_every_write_of_an_install(child_server, data_dir, signing_key, service, make_updater):
    updates_before = tree_snapshot(data_dir / "updates")
    config = child_config(data_dir, signing_key, service)
    starter = make_updater()
    failed_by = Counter()
    request_writes = 0
    committed_before_failing = 0
    for call, run in runs_failing_each_call(child_server, config, WRITING_CALLS, "error=ENOSPC",
                                            lambda: shutil.rmtree(data_dir / "updates" / NEW_VERSION, ignore_errors=True)):
        assert run.status == 10, (run.status, run.outcome)
        if run.outcome["last_error"].startswith("URLError: "):
            # The request's own writes to the connection: a failed request.
            assert call == "write", run.outcome
            request_writes += 1
        else:
            assert "[Errno 28] No space left on device" in run.outcome["last_error"], run.outcome
            failed_by[call] += 1
        new_folder = data_dir / "updates" / NEW_VERSION
        if new_folder.exists():
            # Only the flushing of the folders that hold the new name comes
            # after the rename that commits it: the version is there whole.
            assert call == "fsync" and starter._verified(new_folder), call
            committed_before_failing += 1
            shutil.rmtree(new_folder)
        assert_nothing_changed(data_dir, updates_before, starter)
    # Download chunks and extracted files, the archive copy, starting each
    # file's write-back and waiting for it, the marker's and the folders'
    # fsyncs.
    assert failed_by["write"] > 10 and request_writes <= 4, (failed_by, request_writes)
    assert failed_by["sendfile"] >= 1 and failed_by["fsync"] >= 3, failed_by
    assert failed_by["sync_file_range"] >= 2 * len(new_files()), failed_by
    assert committed_before_failing == 2, "updates_dir and data_dir are flushed after the rename"
    assert (data_dir / "updates" / NEW_VERSION).is_dir()


@pytest.mark.usefixtures("scene", "isolated_sys_path")
@pytest.mark.parametrize("where", ["download", "extraction"])
def test_file_size_limit(child_server, data_dir, signing_key, service, catalogue, make_updater, where):
    archive_size = (catalogue.root / APP / NEW_VERSION / "bundle.zip").stat().st_size
    # The archive fits but the unpacked blank asset does not, or neither.
    limit = archive_size + 1024 if where == "extraction" else archive_size // 2
    updates_before = tree_snapshot(data_dir / "updates")
    run = child_server.run(child_config(data_dir, signing_key, service) | {"file_size_limit": limit})
    assert run.status == 10, run.outcome
    assert "[Errno 27] File too large" in run.outcome["last_error"]
    assert_nothing_changed(data_dir, updates_before, make_updater())
