"""The Updater constructor: attributes, checks and their Indonesian messages."""

from __future__ import annotations

import base64
import binascii
import inspect
from pathlib import Path

import pytest

import tavo_updater
from corvane_testing.signed_releases import unrelated_public_key_b64

KEY = unrelated_public_key_b64()


def make(tmp_path: Path, **overrides) -> tavo_updater.Updater:
    arguments = dict(app_slug="notes", bundled_version="1.3", runtime=3, public_key_b64=KEY, platform="linux",
                     data_dir=tmp_path / "data")
    arguments.update(overrides)
    return tavo_updater.Updater(**arguments)


def test_attributes_in_order(tmp_path):
    updater = tavo_updater.Updater("notes", "1.3", 3, KEY, "macos", "https://updates.example.test/",
                                   str(tmp_path / "data"))
    assert list(vars(updater)) == ["app_slug", "bundled_version", "runtime", "platform", "api_base", "_key",
                                   "data_dir", "updates_dir", "active_version", "_last_info", "last_error",
                                   "_ssl_context"]
    assert updater.app_slug == "notes"
    assert updater.bundled_version == updater.active_version == "1.3"
    assert updater.runtime == 3
    assert updater.platform == "macos"
    assert updater.api_base == "https://updates.example.test"
    assert isinstance(updater._key, tavo_updater.Ed25519PublicKey)
    assert updater.data_dir == tmp_path / "data" and isinstance(updater.data_dir, Path)
    assert updater.updates_dir == tmp_path / "data" / "updates"
    assert updater._last_info == tavo_updater.UpdateInfo()
    assert updater.last_error is None
    assert not (tmp_path / "data").exists()  # the constructor creates nothing


def test_signature_parameters_are_positional_or_keyword_with_defaults():
    parameters = inspect.signature(tavo_updater.Updater).parameters
    assert list(parameters) == ["app_slug", "bundled_version", "runtime", "public_key_b64", "platform",
                                "api_base", "data_dir"]
    assert {p.kind for p in parameters.values()} == {inspect.Parameter.POSITIONAL_OR_KEYWORD}
    assert parameters["platform"].default is None and parameters["data_dir"].default is None
    default_base = parameters["api_base"].default
    assert default_base.startswith("https://") and not default_base.endswith("/")


def test_default_api_base_is_an_https_origin(tmp_path):
    updater = make(tmp_path)
    parsed = tavo_updater.urlparse(updater.api_base)
    assert parsed.scheme == "https" and parsed.netloc and parsed.path == ""


@pytest.mark.parametrize(("api_base", "stored"), [
    ("https://updates.example.test", "https://updates.example.test"),
    ("https://updates.example.test///", "https://updates.example.test"),
    ("HTTPS://updates.example.test/", "HTTPS://updates.example.test"),
    ("https://updates.example.test/v2/", "https://updates.example.test/v2"),
])
def test_api_base_is_stored_without_trailing_slashes(tmp_path, api_base, stored):
    assert make(tmp_path, api_base=api_base).api_base == stored


@pytest.mark.parametrize("api_base", ["http://updates.example.test", "updates.example.test", "",
                                      "ftp://updates.example.test",
                                      "https"])  # a bare word is a path, not a scheme
def test_api_base_must_use_https(tmp_path, api_base):
    with pytest.raises(ValueError) as raised:
        make(tmp_path, api_base=api_base)
    assert str(raised.value) == "api_base harus memakai HTTPS."
    assert type(raised.value) is ValueError


RAW_KEY = base64.b64decode(KEY)


@pytest.mark.parametrize(("public_key", "cause"), [
    (KEY[:-2] + "!" + KEY[-1:], binascii.Error),  # stray character
    (KEY.rstrip("="), binascii.Error),  # missing padding
    (KEY[:20] + "\n" + KEY[20:], binascii.Error),  # white space is no base64 either
    (base64.b64encode(RAW_KEY[:31]).decode(), ValueError),
    (base64.b64encode(RAW_KEY + b"\0").decode(), ValueError),
    ("kunci\u00e9", ValueError),  # non-ASCII text
    (None, TypeError),
])
def test_unusable_public_key(tmp_path, public_key, cause):
    with pytest.raises(ValueError) as raised:
        make(tmp_path, public_key_b64=public_key)
    assert type(raised.value) is ValueError
    assert str(raised.value) == "Kunci publik pembaruan tidak valid."
    assert isinstance(raised.value.__cause__, cause)
    assert raised.value.__suppress_context__


@pytest.mark.parametrize(("runtime", "stored"), [("3", 3), (3, 3), (3.9, 3), (" 7 ", 7), (True, 1)])
def test_runtime_is_stored_as_int(tmp_path, runtime, stored):
    updater = make(tmp_path, runtime=runtime)
    assert updater.runtime == stored and type(updater.runtime) is int


@pytest.mark.parametrize(("runtime", "error"), [("drei", ValueError), (None, TypeError), ("", ValueError)])
def test_runtime_errors_are_int_errors(tmp_path, runtime, error):
    with pytest.raises(error) as raised:
        make(tmp_path, runtime=runtime)
    assert "int()" in str(raised.value)


def test_empty_platform_and_data_dir_are_detected_and_defaulted(tmp_path, monkeypatch):
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.delenv("TAVO_PLATFORM", raising=False)
    monkeypatch.setattr(tavo_updater._platform, "system", lambda: "Linux")
    updater = make(tmp_path, platform="", data_dir="")
    assert updater.platform == "linux"
    assert updater.data_dir == tmp_path / "home" / ".local" / "share" / "notes"
    assert not (tmp_path / "home").exists()


def test_other_platform_text_is_kept(tmp_path):
    assert make(tmp_path, platform="web").platform == "web"


def test_home_lookup_errors_propagate(tmp_path, monkeypatch):
    def no_home():
        raise RuntimeError("Could not determine home directory.")

    monkeypatch.setattr(tavo_updater.Path, "home", staticmethod(no_home))
    with pytest.raises(RuntimeError, match="Could not determine home directory."):
        make(tmp_path, data_dir=None)


def test_subclass_can_override_detection(tmp_path):
    class Desktop(tavo_updater.Updater):
        def _platform(self):
            return "windows"

    assert Desktop("notes", "1.3", 3, KEY, data_dir=tmp_path).platform == "windows"


def test_attributes_can_be_replaced(tmp_path):
    updater = make(tmp_path)
    updater.data_dir = tmp_path / "elsewhere"
    assert updater._cache_path() == tmp_path / "elsewhere" / "update_state.json"
