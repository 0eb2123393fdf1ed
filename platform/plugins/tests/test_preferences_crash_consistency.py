"""A preferences save killed at any moment leaves the old set or the new one.

The writer (preferences_file_writer) loads a file, changes one key and saves
the whole set, as the plugin does. strace kills it at one invocation of one
file-system call at a time, at every invocation of every such call in turn,
until a run completes; after each kill the file must read as exactly the old
set or the new one, and the next load must clean up what the kill left.
"""

import json
import os
import pathlib
import re
import subprocess

import pytest

WRITER = os.environ["PREFERENCES_FILE_WRITER"]
# Every call by which a save changes the file system, and its close and
# flushes (a kill there is a crash between two steps).
CALLS = ("openat", "mkdir", "write", "fsync", "close", "rename", "unlink", "unlinkat")
OLD = {"notes": ["first"], "theme": "dark"}
NEW_VALUE = ["first", "second"]
NEW = {"notes": NEW_VALUE, "theme": "dark"}


def run_writer(path: pathlib.Path, *strace_options: str) -> subprocess.CompletedProcess:
    command = [WRITER, str(path), "notes", json.dumps(NEW_VALUE)]
    if strace_options:
        command = ["strace", "-f", "-qq", *strace_options, *command]
    return subprocess.run(command, capture_output=True, text=True, timeout=60)


@pytest.fixture
def preferences(tmp_path):
    path = tmp_path / "org.example.notes" / "preferences.json"
    path.parent.mkdir()
    return path


def test_a_save_killed_at_any_call_leaves_the_old_set_or_the_new_one(preferences):
    kills = 0
    for call in CALLS:
        for invocation in range(1, 500):
            preferences.write_text(json.dumps(OLD), encoding="utf-8")
            run = run_writer(preferences, "-o", "/dev/null", "-e", f"trace={call}",
                             "-e", f"inject={call}:signal=KILL:when={invocation}")
            on_disk = json.loads(preferences.read_text(encoding="utf-8"))
            assert on_disk in (OLD, NEW), f"killed at {call} #{invocation}: {on_disk}"
            if run.returncode == 0:
                assert on_disk == NEW
                break
            assert run.returncode == -9, run
            kills += 1
            # What the kill left behind goes at the next load, the set stays.
            leftovers = [name for name in os.listdir(preferences.parent) if name != "preferences.json"]
            clean = run_writer(preferences)
            assert clean.returncode == 0, clean.stderr
            assert os.listdir(preferences.parent) == ["preferences.json"], leftovers
        else:
            raise AssertionError(f"{call} was called more than 500 times")
    # The save passes through many states; every one was reached.
    assert kills > len(CALLS)


def test_the_new_file_is_on_disk_before_its_rename_and_the_rename_before_the_save_returns(preferences, tmp_path):
    preferences.write_text(json.dumps(OLD), encoding="utf-8")
    trace = tmp_path / "trace"
    run = run_writer(preferences, "-y", "-e", "trace=write,fsync,rename,renameat,renameat2", "-o", str(trace))
    assert run.returncode == 0, run.stderr
    steps = []
    for line in trace.read_text(encoding="utf-8").splitlines():
        # "PID call(...)": strace follows threads, so each line names its own,
        # padding a short PID with spaces.
        pid, _, rest = line.partition(" ")
        line = rest.lstrip() if pid.isdigit() else line
        if "preferences.json.tmp-" in line and line.startswith(("write(", "fsync(")):
            steps.append(line.split("(")[0] + " temporary")
        elif re.match(r"rename(at2?)?\(", line) and "preferences.json.tmp-" in line:
            steps.append("rename")
        elif line.startswith("fsync(") and re.search(r"<%s>\)" % re.escape(str(preferences.parent)), line):
            steps.append("fsync folder")
        elif line.startswith("write(1"):
            steps.append("answer")
    assert steps == ["write temporary", "fsync temporary", "rename", "fsync folder", "answer"], trace.read_text()
