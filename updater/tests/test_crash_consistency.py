"""Installs and starts killed (SIGKILL) at every call that changes the file
system, the clean-up of the work areas that killed installs leave behind,
and the flushing that lets an installed version survive a power cut.

A kill comes from strace's fault injection in a child process
(traced_child.py); what follows each kill runs here: a new start, then a
later install of the same offer."""

from __future__ import annotations

import fcntl
import os
import re
import shutil
from collections.abc import Iterator
from pathlib import Path

import pytest

from corvane_testing.file_trees import tree_snapshot
from corvane_testing.signed_releases import APP, RUNTIME, SHIPPED_VERSION, install_release, work_areas
from traced_child import MUTATING_CALLS, ChildRun, runs_failing_each_call

OLD_VERSION = "1.4"
NEW_VERSION = "1.5"
# No install or start makes nearly this many mutating calls.


@pytest.fixture
def installed_old(releases, signing_key, data_dir) -> Path:
    return install_release(data_dir / "updates", releases.pack(signing_key, OLD_VERSION))


@pytest.fixture
def offered_new(releases, signing_key, catalogue) -> None:
    catalogue.publish(releases.pack(signing_key, NEW_VERSION))


def child_config(data_dir: Path, signing_key, mode: str, service=None) -> dict:
    config = {"app": APP, "bundled_version": SHIPPED_VERSION, "runtime": RUNTIME,
              "public_key": signing_key.public_key_b64, "data_dir": str(data_dir), "mode": mode}
    if service is not None:
        config |= {"api_base": service.base_url, "ca_path": str(service.ca_path)}
    return config


def kills_at_every_call(child_server, config: dict, data_dir: Path, pristine: Path) -> Iterator[ChildRun]:
    """The child of `config` killed at each invocation of each call that
    changes the file system, each time from `data_dir` as it is now (kept in
    `pristine`); yields every killed run."""
    shutil.copytree(data_dir, pristine, symlinks=True)

    def restore() -> None:
        shutil.rmtree(data_dir)
        shutil.copytree(pristine, data_dir, symlinks=True)

    for _, run in runs_failing_each_call(child_server, config, MUTATING_CALLS, "signal=KILL", restore):
        assert run.status == -9, run.outcome
        yield run


def start_activates_a_verified_version(updater, allowed: set[str]) -> str:
    """A new start: it must choose a version folder that proves signed, or the
    shipped version. Returns its choice. (`updater` keeps nothing between
    starts that activate reads.)"""
    chosen = updater.activate()
    assert chosen in allowed
    assert chosen == SHIPPED_VERSION or updater._verified(updater.updates_dir / chosen), chosen
    updater.mark_healthy()
    return chosen


def new_folder_state(updater, folder: Path) -> str:
    """What an install of NEW_VERSION left in its folder: nothing, a whole
    fresh copy, or the copy whose start had failed; never part of one."""
    if not os.path.lexists(folder):
        return "absent"
    assert updater._verified(folder), "a half-written or half-removed version folder"
    return "failed copy" if (folder / ".bad").exists() else "fresh copy"


# What the version's folder holds before the install: nothing, or a copy of
# the same version whose start failed, which the install replaces.
BEFORE_INSTALL = {"absent": {"absent", "fresh copy"}, "failed copy": {"failed copy", "absent", "fresh copy"}}


@pytest.mark.usefixtures("isolated_sys_path", "offered_new")
@pytest.mark.parametrize("before", BEFORE_INSTALL)
def test_install_killed_at_every_file_system_call(child_server, make_client, make_updater, installed_old, data_dir, signing_key,
                                                  service, releases, tmp_path, before):
    new_folder = data_dir / "updates" / NEW_VERSION
    if before == "failed copy":
        install_release(data_dir / "updates", releases.pack(signing_key, NEW_VERSION))
        (new_folder / ".bad").write_text("startup failed\n", encoding="utf-8")
    make_client().check()  # the cache of a good answer, as an install finds it
    config = child_config(data_dir, signing_key, "install", service)

    starter = make_updater()
    later = make_client()
    kills = 0
    left_by_kills = set()
    for _ in kills_at_every_call(child_server, config, data_dir, tmp_path / "pristine"):
        kills += 1
        # Whatever the kill left: the old state, the new version complete
        # and verified, or (while a failed copy is being replaced) neither.
        left = new_folder_state(starter, new_folder)
        left_by_kills.add(left)
        chosen = start_activates_a_verified_version(starter, {OLD_VERSION, NEW_VERSION})
        assert chosen == (NEW_VERSION if left == "fresh copy" else OLD_VERSION), left
        # A later install completes and removes what the killed one left.
        later.check()
        assert later.download_and_install() == NEW_VERSION
        assert work_areas(data_dir) == []
        assert start_activates_a_verified_version(starter, {NEW_VERSION}) == NEW_VERSION
    # Kills came before the commit and after it (the flushing of the folders
    # that hold the new name), and between the two renames of a replacement.
    assert left_by_kills == BEFORE_INSTALL[before], kills


@pytest.mark.usefixtures("isolated_sys_path")
def test_differential_install_killed_at_every_file_system_call(child_server, make_client, make_updater, installed_old,
                                                               data_dir, signing_key, service, releases, catalogue,
                                                               tmp_path):
    # The offer names an index and 1.4's archive is on disk: the install
    # assembles 1.5 from 1.4's pieces and ranges (ftruncate, copy_file_range
    # and pwrite64 into the work area) before it goes on as a full one does.
    catalogue.publish(releases.pack(signing_key, NEW_VERSION), with_index=True)
    make_client().check()
    new_folder = data_dir / "updates" / NEW_VERSION
    config = child_config(data_dir, signing_key, "install", service)

    starter = make_updater()
    later = make_client()
    left_by_kills = set()
    for _ in kills_at_every_call(child_server, config, data_dir, tmp_path / "pristine"):
        left_by_kills.add(new_folder.exists())
        assert not new_folder.exists() or starter._verified(new_folder)
        start_activates_a_verified_version(starter, {OLD_VERSION, NEW_VERSION})
        later.check()
        assert later.download_and_install() == NEW_VERSION
        assert work_areas(data_dir) == []
        assert start_activates_a_verified_version(starter, {NEW_VERSION}) == NEW_VERSION
    assert left_by_kills == {False, True}
    # The killed installs and the later ones took the differential path.
    assert any("Range" in request.headers for request in service.requests)


def prepare_start(releases, signing_key, data_dir: Path) -> None:
    """Two versions: 1.4 whose last start never confirmed (".booting"), and
    1.5 healthy with interpreter caches."""
    updates = data_dir / "updates"
    crashed = install_release(updates, releases.pack(signing_key, OLD_VERSION))
    (crashed / ".booting").write_text("booting\n", encoding="utf-8")
    healthy = install_release(updates, releases.pack(signing_key, NEW_VERSION))
    for cache in ("__pycache__", "notes_app/__pycache__"):
        (healthy / cache).mkdir()
        (healthy / cache / "main.cpython-311.pyc").write_bytes(b"compiled elsewhere")


@pytest.mark.usefixtures("isolated_sys_path")
def test_start_killed_at_every_file_system_call(child_server, make_updater, releases, signing_key, data_dir, tmp_path):
    prepare_start(releases, signing_key, data_dir)
    config = child_config(data_dir, signing_key, "activate")

    starter = make_updater()
    kills = 0
    chosen_after_kills = set()
    for _ in kills_at_every_call(child_server, config, data_dir, tmp_path / "pristine"):
        kills += 1
        # 1.4 failed before; 1.5 runs, unless the kill came after its start
        # began, which counts as a start that failed: then 1.5 is marked bad
        # and the shipped version runs.
        chosen = start_activates_a_verified_version(starter, {NEW_VERSION, SHIPPED_VERSION})
        chosen_after_kills.add(chosen)
        assert (data_dir / "updates" / OLD_VERSION / ".bad").exists()
        assert (data_dir / "updates" / NEW_VERSION / ".bad").exists() == (chosen == SHIPPED_VERSION), chosen
    assert kills >= 4  # ".bad" and ".booting" of 1.4, ".booting" of 1.5, a cache
    # Kills landed both before 1.5's start began and after it.
    assert chosen_after_kills == {NEW_VERSION, SHIPPED_VERSION}, kills


# -- work areas of other installs --------------------------------------------------------

def hold_work_area(data_dir: Path, name: str) -> int:
    """A work area as a live install in another process holds it."""
    area = data_dir / name
    area.mkdir(parents=True)
    (area / "bundle.zip").write_bytes(b"half a download")
    descriptor = os.open(area / ".lock", os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return descriptor


@pytest.mark.usefixtures("offered_new")
def test_install_removes_abandoned_work_areas_and_spares_live_ones(make_client, data_dir):
    live = hold_work_area(data_dir, "tavo-update-live")
    live_before = tree_snapshot(data_dir / "tavo-update-live")
    # Killed before it could lock, killed after it locked (a lock file that
    # nobody holds), and killed half-way through its removal.
    (data_dir / "tavo-update-unlocked" / "unpacked").mkdir(parents=True)
    dead = hold_work_area(data_dir, "tavo-update-dead")
    os.close(dead)
    (data_dir / "tavo-update-halfgone").mkdir()
    # Not a work area of ours: left alone.
    (data_dir / "tavo-update-notes.txt").write_text("the app's own file", encoding="utf-8")

    updater = make_client()
    updater.check()
    assert updater.download_and_install() == NEW_VERSION
    assert sorted(p.name for p in data_dir.glob("tavo-update-*")) == ["tavo-update-live", "tavo-update-notes.txt"]
    assert tree_snapshot(data_dir / "tavo-update-live") == live_before

    os.close(live)
    shutil.rmtree(data_dir / "updates" / NEW_VERSION)
    assert updater.download_and_install() == NEW_VERSION
    assert work_areas(data_dir) == [data_dir / "tavo-update-notes.txt"]


# -- a power cut after the install ---------------------------------------------------------

KICK = "SYNC_FILE_RANGE_WRITE)"
WAIT = "SYNC_FILE_RANGE_WAIT_BEFORE|SYNC_FILE_RANGE_WRITE|SYNC_FILE_RANGE_WAIT_AFTER)"


@pytest.mark.usefixtures("offered_new")
def test_installed_tree_is_flushed_before_the_rename_and_the_rename_after(child_server, make_client, data_dir, signing_key,
                                                                            service, tmp_path):
    make_client().check()
    run = child_server.run(child_config(data_dir, signing_key, "install", service),
                           record="sync_file_range,fsync,syncfs,rename,renameat,renameat2", trace_file=tmp_path / "trace")
    assert run.status == 0, run.outcome
    new_folder = data_dir / "updates" / NEW_VERSION

    # Each file's write-back starts once it is written; before the rename
    # the install waits for exactly the new tree's files, then writes the
    # marker that vouches for them and fsyncs it, which commits the journal
    # with the whole tree. Nothing flushes the whole file system, and the
    # folders that hold the new name are flushed after the rename.
    calls = []
    for line in run.trace.splitlines():
        call = line.split(None, 1)[1] if line[0].isdigit() else line
        path = call[call.index("<") + 1:call.index(">")] if "<" in call else ""
        calls.append((call.split("(", 1)[0], path, call.rstrip()))
    commit = next(index for index, (name, _, call) in enumerate(calls)
                  if name.startswith("rename") and f'"{new_folder}"' in call)
    unpacked = re.search(r'"([^"]*/unpacked)"', calls[commit][2]).group(1)
    seal = commit - 1
    assert calls[seal][:2] == ("fsync", f"{unpacked}/.verified"), "the marker is flushed right before the rename"

    def files_of(kind: str, before: int) -> set[str]:
        return {os.path.relpath(path, unpacked) for name, path, call in calls[:before]
                if name == "sync_file_range" and call.endswith(f"{kind} = 0")}

    installed = {str(path.relative_to(new_folder)) for path in new_folder.rglob("*") if path.is_file()}
    assert files_of(KICK, seal) == installed - {".verified"}
    assert files_of(WAIT, seal) == installed - {".verified"}
    assert [name for name, _, _ in calls if name == "syncfs"] == []
    flushed_after = {path for name, path, _ in calls[commit + 1:] if name == "fsync"}
    assert {str(data_dir / "updates"), str(data_dir)} <= flushed_after
