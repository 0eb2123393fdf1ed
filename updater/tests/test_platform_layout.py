"""Platform detection and where the updater keeps its files."""

from __future__ import annotations

from pathlib import Path

import pytest

import tavo_updater
from corvane_testing.signed_releases import unrelated_public_key_b64

KEY = unrelated_public_key_b64()


@pytest.fixture
def home(tmp_path, monkeypatch) -> Path:
    home = tmp_path / "home"
    monkeypatch.setenv("HOME", str(home))
    for name in ("TAVO_PLATFORM", "TAVO_APP_STORAGE_DATA", "APPDATA"):
        monkeypatch.delenv(name, raising=False)
    return home


def detect(monkeypatch, tavo_platform: str | None, system: str) -> str:
    if tavo_platform is None:
        monkeypatch.delenv("TAVO_PLATFORM", raising=False)
    else:
        monkeypatch.setenv("TAVO_PLATFORM", tavo_platform)
    monkeypatch.setattr(tavo_updater._platform, "system", lambda: system)
    return tavo_updater.Updater("notes", "1.3", 3, KEY, data_dir="unused").platform


@pytest.mark.parametrize(("tavo_platform", "system", "expected"), [
    ("android", "Linux", "android"),
    ("Android", "Linux", "android"),
    ("IOS", "Darwin", "ios"),
    ("macos", "Linux", "linux"),  # only the mobile names are taken from the variable
    (" ios", "Darwin", "macos"),  # no trimming
    ("web", "Windows", "windows"),
    ("", "Darwin", "macos"),
    (None, "Darwin", "macos"),
    (None, "Windows", "windows"),
    (None, "Linux", "linux"),
    (None, "iOS", "linux"),
    (None, "Android", "linux"),
    (None, "FreeBSD", "linux"),
    (None, "", "linux"),
])
def test_platform_detection(monkeypatch, home, tavo_platform, system, expected):
    assert detect(monkeypatch, tavo_platform, system) == expected


def test_platform_system_is_read_through_the_module_binding(monkeypatch, home):
    # Replacing the module-level `_platform` reaches detection too.
    class FakePlatform:
        @staticmethod
        def system() -> str:
            return "Darwin"

    monkeypatch.setattr(tavo_updater, "_platform", FakePlatform)
    assert tavo_updater.Updater("notes", "1.3", 3, KEY, data_dir="unused").platform == "macos"


@pytest.mark.parametrize(("platform", "environment", "expected"), [
    ("android", {"TAVO_APP_STORAGE_DATA": "/srv/app-data"}, Path("/srv/app-data")),
    ("ios", {"TAVO_APP_STORAGE_DATA": "relative/data"}, Path("relative/data")),
    ("android", {"TAVO_APP_STORAGE_DATA": ""}, "HOME/.notes"),
    ("ios", {}, "HOME/.notes"),
    ("macos", {"TAVO_APP_STORAGE_DATA": "/srv/app-data"}, "HOME/Library/Application Support/notes"),
    ("windows", {"APPDATA": "/srv/roaming"}, Path("/srv/roaming/notes")),
    ("windows", {"APPDATA": ""}, Path("notes")),
    ("windows", {}, "HOME/AppData/Roaming/notes"),
    ("linux", {"TAVO_APP_STORAGE_DATA": "/srv/app-data"}, "HOME/.local/share/notes"),
    ("web", {}, "HOME/.local/share/notes"),
])
def test_default_data_dir(monkeypatch, home, platform, environment, expected):
    for name, value in environment.items():
        monkeypatch.setenv(name, value)
    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, platform=platform)
    if isinstance(expected, str):
        expected = home / expected.removeprefix("HOME/")
    assert updater.data_dir == expected
    assert updater._default_data_dir() == expected
    assert updater.updates_dir == expected / "updates"
    assert not home.exists()  # nothing is created


def test_default_data_dir_follows_the_current_platform_attribute(monkeypatch, home):
    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, platform="linux")
    updater.platform = "macos"
    updater.app_slug = "ledger"
    assert updater._default_data_dir() == home / "Library" / "Application Support" / "ledger"


def test_cache_path_lies_directly_in_data_dir(tmp_path):
    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, platform="linux", data_dir=tmp_path / "data")
    assert updater._cache_path() == tmp_path / "data" / "update_state.json"
    assert not (tmp_path / "data").exists()


def test_methods_in_class_order():
    methods = [name for name in vars(tavo_updater.Updater) if not name.startswith("__")]
    known = ["_platform", "_default_data_dir", "_verified", "_intact", "activate", "mark_healthy", "_cache_path",
             "_request", "_error_text", "_info", "check", "_safe_extract", "download_and_install",
             "_trim_versions", "restart"]
    assert [name for name in methods if name in known] == [name for name in known if name in methods]
    assert isinstance(vars(tavo_updater.Updater)["_intact"], staticmethod)
