"""restart and _relaunch_kwargs: a new instance of the app on every desktop
path, with a clean environment and detached streams, and nothing at all on
the mobile platforms."""

from __future__ import annotations

import json
import os
import subprocess
import sys
import textwrap
import time
from pathlib import Path

import pytest

import tavo_updater
from corvane_testing.signed_releases import unrelated_public_key_b64

KEY = unrelated_public_key_b64()

# Variables the relaunched app must not inherit, and ones it must.
DROPPED = {"TAVO_PLATFORM": "linux", "TAVO_KEST_BRIDGE_PORT": "4711", "tavo_anything": "x", "PYTHON": "1",
           "pythonpath": "/somewhere", "PYTHONWARNINGS": "ignore"}
KEPT = {"MY_PYTHON": "kept", "RELAUNCH_MARK": "kept too", "XTAVO_": "kept as well"}


def wait_for_file(path: Path, seconds: float = 60) -> str:
    deadline = time.monotonic() + seconds
    while not path.exists():
        assert time.monotonic() < deadline, f"{path} never appeared"
        time.sleep(0.02)
    return path.read_text(encoding="utf-8")


def write_program(path: Path, body: str) -> Path:
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/usr/bin/python3\n" + textwrap.dedent(body), encoding="utf-8")
    path.chmod(0o755)
    return path


# Writes what the relaunched process got to the file named in RELAUNCH_RECORD.
RECORDER = """
    import json, os, sys
    fds = sorted(int(name) for name in os.listdir("/proc/self/fd"))
    record = {
        "argv": sys.argv[1:],
        "cwd": os.getcwd(),
        "env": dict(os.environ),
        "fds": fds,
        "streams": [os.readlink(f"/proc/self/fd/{fd}") for fd in range(3)],
        "session_leader": os.getsid(0) == os.getpid(),
        "parent_session": int(os.environ.get("RELAUNCH_PARENT_SESSION", "-1")),
        "session": os.getsid(0),
    }
    target = os.environ["RELAUNCH_RECORD"]
    with open(target + ".part", "w") as file:
        json.dump(record, file)
    os.replace(target + ".part", target)
"""


# -- _relaunch_kwargs -------------------------------------------------------------------

def test_relaunch_kwargs(monkeypatch, tmp_path):
    for name, value in {**DROPPED, **KEPT}.items():
        monkeypatch.setenv(name, value)
    exe = tmp_path / "Notes" / "notes"
    options = tavo_updater._relaunch_kwargs(exe)
    assert list(options) == ["cwd", "env", "close_fds", "stdin", "stdout", "stderr", "start_new_session"]
    assert options["cwd"] == str(tmp_path / "Notes")
    assert options["env"] == {name: value for name, value in os.environ.items()
                              if not name.upper().startswith(("TAVO_", "PYTHON"))}
    assert not DROPPED.keys() & options["env"].keys() and KEPT.items() <= options["env"].items()
    assert options["close_fds"] is True and options["start_new_session"] is True
    assert options["stdin"] == options["stdout"] == options["stderr"] == subprocess.DEVNULL
    assert options["env"] is not os.environ
    options["env"]["ADDED"] = "1"
    assert "ADDED" not in os.environ


def test_relaunch_kwargs_reads_the_prefixes_at_call_time(monkeypatch, tmp_path):
    monkeypatch.setenv("MY_PYTHON", "1")
    monkeypatch.setattr(tavo_updater, "_RUNTIME_ENV_PREFIXES", ("MY_",))
    assert "MY_PYTHON" not in tavo_updater._relaunch_kwargs(tmp_path / "x")["env"]


# -- the mobile platforms -----------------------------------------------------------------

@pytest.mark.parametrize("platform", ["ios", "android"])
def test_mobile_platforms_start_nothing(monkeypatch, tmp_path, platform):
    def must_not_run(*args, **kwargs):
        raise AssertionError("nothing may be started on a mobile platform")

    for module, name in [(subprocess, "Popen"), (os, "execv"), (os, "_exit")]:
        monkeypatch.setattr(module, name, must_not_run)
    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, platform=platform, data_dir=tmp_path)
    assert updater.restart() is False


# -- macOS application bundles --------------------------------------------------------------

@pytest.mark.parametrize(("executable", "bundle"), [
    ("Notes.app/Contents/MacOS/notes", "Notes.app"),
    ("Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/helper", "Outer.app/Contents/Helpers/Inner.app"),
    ("Notes.app", "Notes.app"),
], ids=["three-levels-down", "nested-bundles", "the-bundle-itself"])
def test_macos_bundle_is_reopened_by_open(monkeypatch, tmp_path, executable, bundle):
    apps = tmp_path / "Applications"
    real_executable = apps / executable
    real_executable.parent.mkdir(parents=True)
    real_executable.write_text("", encoding="utf-8")
    # The app is started through a link; the bundle is found from the real path.
    link = tmp_path / "bin" / "notes"
    link.parent.mkdir()
    link.symlink_to(real_executable)
    record = tmp_path / "open-record.json"
    write_program(tmp_path / "tools" / "open", """
        import json, os, sys
        with open(os.environ["OPEN_RECORD"] + ".part", "w") as file:
            json.dump(sys.argv[1:], file)
        os.replace(os.environ["OPEN_RECORD"] + ".part", os.environ["OPEN_RECORD"])
    """)
    monkeypatch.setenv("PATH", f"{tmp_path / 'tools'}{os.pathsep}{os.environ['PATH']}")
    monkeypatch.setenv("OPEN_RECORD", str(record))
    monkeypatch.setattr(sys, "executable", str(link))

    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, platform="macos", data_dir=tmp_path / "data")
    with pytest.raises(SystemExit) as exit_request:
        updater.restart()
    assert exit_request.value.code == 0
    assert json.loads(wait_for_file(record)) == ["-n", str(apps / bundle)]


# -- desktop executables (run in a child process, which the relaunch ends) ----------------------

STRAY_FD = 100

RESTARTING_APP = """
    import os
    import sys
    import tavo_updater

    # A descriptor the relaunched app must not inherit.
    os.dup2(os.open(os.devnull, os.O_RDONLY), {stray_fd}, inheritable=True)

    sys.executable = {executable!r}
    updater = tavo_updater.Updater("notes", "1.3", 3, {key!r}, platform={platform!r}, data_dir={data!r})
    print("buffered output that must never be flushed", end="")
    updater.restart()
    print("restart returned")
"""


@pytest.mark.parametrize("platform", ["linux", "windows", "web", "macos"])
def test_desktop_executable_is_started_afresh_and_this_process_ends(tmp_path, platform):
    # "macos" lands here too when the executable lies in no application bundle.
    executable = write_program(tmp_path / "Notes" / "notes-app", RECORDER)
    record = tmp_path / "relaunch-record.json"
    environment = {**os.environ, **DROPPED, **KEPT, "RELAUNCH_RECORD": str(record)}
    environment.pop("PYTHONUNBUFFERED", None)  # stdout must be buffered to show that it is never flushed
    app = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(RESTARTING_APP).format(
            stray_fd=STRAY_FD, executable=str(executable), key=KEY, platform=platform,
            data=str(tmp_path / "data"))],
        env=environment, capture_output=True, text=True, timeout=120, cwd=tmp_path)
    assert app.returncode == 0, app.stderr
    assert app.stdout == ""  # ended at once: buffered output was never flushed
    relaunched = json.loads(wait_for_file(record))

    assert relaunched["argv"] == []
    assert relaunched["cwd"] == str(executable.parent)
    assert not DROPPED.keys() & relaunched["env"].keys()
    assert KEPT.items() <= relaunched["env"].items()
    assert relaunched["streams"] == ["/dev/null"] * 3
    assert STRAY_FD not in relaunched["fds"] and relaunched["fds"][:3] == [0, 1, 2]
    assert relaunched["session_leader"] and relaunched["session"] != os.getsid(0)


def test_interpreter_replaces_itself_with_the_same_arguments(tmp_path):
    script = tmp_path / "app.py"
    marker = tmp_path / "first-start"
    script.write_text(textwrap.dedent(f"""
        import json, os, sys
        import tavo_updater

        if os.path.exists({str(marker)!r}):
            print(json.dumps({{"argv": sys.argv, "pid": os.getpid(), "executable": sys.executable}}))
            sys.exit(0)
        with open({str(marker)!r}, "w") as file:
            file.write(str(os.getpid()))
        updater = tavo_updater.Updater("notes", "1.3", 3, {KEY!r}, platform="linux", data_dir={str(tmp_path)!r})
        updater.restart()
        print("restart returned")
    """), encoding="utf-8")
    app = subprocess.run([sys.executable, str(script), "--page", "home"], capture_output=True, text=True,
                         timeout=120, env={**os.environ, "TAVO_PLATFORM": "linux"})
    assert app.returncode == 0, app.stderr
    second_start = json.loads(app.stdout)
    assert second_start["argv"] == [str(script), "--page", "home"]
    assert second_start["pid"] == int(marker.read_text())  # the same process, a new image
    assert second_start["executable"] == sys.executable


def test_failure_to_start_reaches_the_caller(monkeypatch, tmp_path):
    monkeypatch.setattr(sys, "executable", str(tmp_path / "no-such-app"))
    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, platform="linux", data_dir=tmp_path)
    with pytest.raises(FileNotFoundError):
        updater.restart()
