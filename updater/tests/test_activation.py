"""activate, mark_healthy and _trim_versions: choosing the folder a start runs
from, rolling back a start that never confirmed, and keeping two versions."""

from __future__ import annotations

import os
import signal
import subprocess
import textwrap
from pathlib import Path

import pytest

import tavo_updater
from corvane_testing.release_tool import SigningKey
from corvane_testing.signed_releases import APP, RUNTIME, Releases, install_release

BOOTING = "booting\n"
BAD = "startup failed\n"


@pytest.fixture
def install(releases: Releases, signing_key: SigningKey, data_dir: Path):
    """Installs a signed release of `version` as folder `folder_name`."""
    def install_version(version: str, folder_name: str | None = None) -> Path:
        return install_release(data_dir / "updates", releases.pack(signing_key, version), folder_name)
    return install_version


def markers(folder: Path) -> dict[str, str]:
    return {name: (folder / name).read_text(encoding="utf-8")
            for name in (".booting", ".bad") if (folder / name).exists()}


# -- activate ---------------------------------------------------------------------

@pytest.mark.parametrize("updates_dir_exists", [False, True])
def test_nothing_installed_keeps_the_shipped_version(make_updater, isolated_sys_path, updates_dir_exists):
    updater = make_updater()
    if updates_dir_exists:
        updater.updates_dir.mkdir(parents=True)
    path_before = list(isolated_sys_path)
    assert updater.activate() == "1.3"
    assert updater.active_version == "1.3"
    assert updater.updates_dir.is_dir()
    assert isolated_sys_path == path_before


# case -> (installed versions with the markers they hold, the version a
# start chooses, the markers after it). The shipped version is 1.3.
MARKER_CASES = {
    "the newest verified version runs": (
        {"1.4": {}, "1.5": {}}, "1.5", {"1.4": {}, "1.5": {".booting": BOOTING}}),
    "a start that never confirmed is rolled back in the same call": (
        {"1.4": {}, "1.5": {".booting": BOOTING}}, "1.4", {"1.4": {".booting": BOOTING}, "1.5": {".bad": BAD}}),
    "both markers count as booting": (
        {"1.5": {".booting": "", ".bad": "earlier\n"}}, "1.3", {"1.5": {".bad": BAD}}),
    "a bad folder is skipped unchanged": (
        {"1.4": {}, "1.5": {".bad": BAD}}, "1.4", {"1.4": {".booting": BOOTING}, "1.5": {".bad": BAD}}),
}


@pytest.mark.parametrize("case", MARKER_CASES)
def test_markers_decide_which_version_a_start_runs(make_updater, install, isolated_sys_path, case):
    before, chosen, after = MARKER_CASES[case]
    folders = {version: install(version) for version in before}
    for version, marks in before.items():
        for name, text in marks.items():
            (folders[version] / name).write_text(text, encoding="utf-8")
    updater = make_updater()

    assert updater.activate() == chosen
    assert updater.active_version == chosen
    assert {version: markers(folder) for version, folder in folders.items()} == after
    # The chosen folder alone is on the module path, once and first; the
    # shipped version adds nothing.
    chosen_path = [str(folders[chosen])] if chosen in folders else []
    assert [path for path in isolated_sys_path if path.startswith(str(updater.updates_dir))] == chosen_path
    assert isolated_sys_path[:len(chosen_path)] == chosen_path


def test_second_activation_without_confirmation_marks_the_first_choice_bad(make_updater, install,
                                                                           isolated_sys_path):
    older, newer = install("1.4"), install("1.5")
    updater = make_updater()
    assert updater.activate() == "1.5"
    assert updater.activate() == "1.4"
    assert markers(newer) == {".bad": BAD}
    assert markers(older) == {".booting": BOOTING}
    assert updater.activate() == "1.3"  # nothing left: the shipped code runs
    assert updater.active_version == "1.3"


@pytest.mark.parametrize("folder_name", ["1.3", "1.3.0", "1.3-rc1", "v1.3", "1.2.9"])
def test_folder_not_newer_than_the_shipped_version_is_never_chosen(make_updater, install, isolated_sys_path,
                                                                   folder_name):
    folder = install(folder_name)
    assert make_updater().activate() == "1.3"
    assert markers(folder) == {}


def test_unparsable_shipped_version_keeps_the_shipped_code(make_updater, install, isolated_sys_path):
    folder = install("1.5")
    assert make_updater("nightly").activate() == "nightly"
    assert markers(folder) == {}


def test_unverified_folder_is_skipped_without_any_change(make_updater, install, isolated_sys_path):
    install("1.4")
    tampered = install("1.6")
    (tampered / "notes_app" / "__init__.py").write_text("VERSION = 'evil'\n", encoding="utf-8")
    (tampered / ".booting").write_text(BOOTING, encoding="utf-8")
    assert make_updater().activate() == "1.4"
    assert markers(tampered) == {".booting": BOOTING}  # stays Booting, not Bad


def test_versions_rank_as_plain_tuples(make_updater, install, isolated_sys_path):
    install("1.3.1")
    install("1.4")
    longer = install("1.4.0")
    assert make_updater().activate() == "1.4.0"
    assert isolated_sys_path[0] == str(longer)


def test_true_tie_picks_the_first_listed(releases, signing_key, make_updater, data_dir, isolated_sys_path):
    for name in ("2.0", "v2.0"):
        install_release(data_dir / "updates", releases.pack(signing_key, name))
    updater = make_updater()
    first_listed = next(name for name in os.listdir(updater.updates_dir) if name in ("2.0", "v2.0"))
    assert updater.activate() == first_listed
    assert isolated_sys_path[0] == str(updater.updates_dir / first_listed)


def test_interpreter_caches_of_the_chosen_folder_are_deleted(make_updater, install, isolated_sys_path):
    folder = install("1.5")
    other = install("1.4")
    caches = [folder / "__pycache__", folder / "notes_app" / "__pycache__",
              folder / "notes_app" / "screens" / "__pycache__" / "__pycache__"]
    for cache in caches + [other / "__pycache__"]:
        cache.mkdir(parents=True)
        (cache / "stale.cpython-311.pyc").write_bytes(b"\0")
    assert make_updater().activate() == "1.5"
    assert not any(cache.exists() for cache in caches)
    assert (other / "__pycache__").exists()  # only the chosen folder is cleaned
    assert (folder / "notes_app" / "screens" / "home.py").exists()


def test_stray_files_in_updates_dir_are_ignored(make_updater, install, isolated_sys_path):
    install("1.5")
    updater = make_updater()
    stray = updater.updates_dir / ".booting"
    stray.write_text(BOOTING, encoding="utf-8")
    (updater.updates_dir / "9.9").write_text("a file, not a folder\n", encoding="utf-8")
    assert updater.activate() == "1.5"
    updater.mark_healthy()
    assert stray.read_text(encoding="utf-8") == BOOTING


def test_eligibility_goes_through_the_instance(install, signing_key, data_dir, isolated_sys_path):
    install("1.4")
    install("1.5")
    checked = []

    class Picky(tavo_updater.Updater):
        def _verified(self, folder):
            checked.append(folder.name)
            return folder.name != "1.5"

    updater = Picky(APP, "1.3", RUNTIME, signing_key.public_key_b64, platform="linux", data_dir=data_dir)
    assert updater.activate() == "1.4"
    assert sorted(checked) == ["1.4", "1.5"]


def test_errors_outside_verification_propagate(make_updater, tmp_path, isolated_sys_path):
    updater = make_updater()
    updater.updates_dir = tmp_path / "a-file"
    updater.updates_dir.write_text("", encoding="utf-8")
    with pytest.raises(FileExistsError):
        updater.activate()


# -- mark_healthy --------------------------------------------------------------------

def test_mark_healthy_clears_every_boot_mark(make_updater, data_dir):
    updater = make_updater()
    folders = [updater.updates_dir / name for name in ("1.4", "1.5", ".hidden")]
    for folder in folders:
        folder.mkdir(parents=True)
        (folder / ".booting").write_text(BOOTING, encoding="utf-8")
    (folders[0] / ".bad").write_text(BAD, encoding="utf-8")
    updater.active_version = "something else"  # plays no part
    updater.mark_healthy()
    assert [markers(folder) for folder in folders] == [{".bad": BAD}, {}, {}]


def test_mark_healthy_without_updates_dir_does_nothing(make_updater, data_dir):
    make_updater().mark_healthy()
    assert not data_dir.exists()


# -- Across processes -------------------------------------------------------------

START_SCRIPT = textwrap.dedent("""
    import os, signal, sys
    import tavo_updater

    data_dir, public_key, ending = sys.argv[1:4]
    updater = tavo_updater.Updater("notes", "1.3", 3, public_key, platform="linux", data_dir=data_dir)
    version = updater.activate()
    import notes_app  # only an activated folder provides it
    print(version, notes_app.VERSION, flush=True)
    if ending == "os._exit":
        os._exit(0)
    if ending == "SIGKILL":
        os.kill(os.getpid(), signal.SIGKILL)
    if ending == "healthy":
        updater.mark_healthy()
    sys.exit(0)
""")


def start_app(tmp_path: Path, data_dir: Path, public_key: str, ending: str) -> tuple[int, str]:
    script = tmp_path / "start_app.py"
    script.write_text(START_SCRIPT, encoding="utf-8")
    completed = subprocess.run(["/usr/bin/python3", str(script), str(data_dir), public_key, ending],
                               capture_output=True, text=True, timeout=120, cwd=tmp_path)
    return completed.returncode, completed.stdout + completed.stderr


@pytest.mark.parametrize(("ending", "status"), [("os._exit", 0), ("SIGKILL", -signal.SIGKILL), ("exit", 0)])
def test_start_that_dies_before_confirming_is_rolled_back_by_the_next_process(tmp_path, install, data_dir,
                                                                              signing_key, ending, status):
    older, newer = install("1.4"), install("1.5")

    assert start_app(tmp_path, data_dir, signing_key.public_key_b64, ending) == (status, "1.5 1.5\n")
    assert markers(newer) == {".booting": BOOTING}

    assert start_app(tmp_path, data_dir, signing_key.public_key_b64, "healthy") == (0, "1.4 1.4\n")
    assert markers(newer) == {".bad": BAD}
    assert markers(older) == {}

    # A confirmed version stays the choice on the following starts.
    assert start_app(tmp_path, data_dir, signing_key.public_key_b64, "healthy") == (0, "1.4 1.4\n")
    assert markers(older) == {}


# -- _trim_versions ----------------------------------------------------------------

def make_folders(updates_dir: Path, names: list[str]) -> None:
    for name in names:
        (updates_dir / name).mkdir(parents=True)
        (updates_dir / name / "main.py").write_text("", encoding="utf-8")


def remaining(updates_dir: Path) -> set[str]:
    return set(os.listdir(updates_dir))


@pytest.mark.parametrize(("names", "kept"), [
    (["1.0", "1.1", "1.2", "notes"], {"1.1", "1.2", "notes"}),
    (["1.0", "1.1"], {"1.0", "1.1"}),
    (["1.9", "1.10", "1.2"], {"1.9", "1.10"}),
    (["1.3", "1.3.0", "1.2.9"], {"1.3", "1.3.0"}),
    (["2.0-rc1", "1.0", "1.5", "v", "x.y"], {"2.0-rc1", "1.5", "v", "x.y"}),
    ([], set()),
])
def test_trim_keeps_the_two_newest_version_folders(make_updater, names, kept):
    updater = make_updater()
    updater.updates_dir.mkdir(parents=True)
    make_folders(updater.updates_dir, names)
    updater._trim_versions()
    assert remaining(updater.updates_dir) == kept


def test_trim_ignores_health_and_files(make_updater):
    updater = make_updater()
    make_folders(updater.updates_dir, ["1.0", "1.1", "1.2"])
    (updater.updates_dir / "1.2" / ".bad").write_text(BAD, encoding="utf-8")
    (updater.updates_dir / "0.5").write_text("a file named like a version\n", encoding="utf-8")
    updater._trim_versions()
    assert remaining(updater.updates_dir) == {"1.1", "1.2", "0.5"}


def test_trim_keeps_directory_order_among_equal_versions(make_updater):
    updater = make_updater()
    make_folders(updater.updates_dir, ["2.0", "v2.0", "vv2.0", "1.0"])
    listed = [name for name in os.listdir(updater.updates_dir) if name != "1.0"]
    updater._trim_versions()
    assert remaining(updater.updates_dir) == set(listed[:2])


def test_trim_without_updates_dir_is_harmless(make_updater, data_dir):
    make_updater()._trim_versions()
    assert not data_dir.exists()
