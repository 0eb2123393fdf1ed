"""Fixtures of the tavo_updater tests.

Keys, bundle archives and release records come from the maker's release tool
(corvane_testing.signed_releases), so the module is tested against what it
will be given in the field. Everything is written below the test's own
temporary folder.
"""

from __future__ import annotations

import ssl
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest
from corvane_testing.release_tool import SigningKey
from corvane_testing.signed_releases import APP, RUNTIME, SHIPPED_VERSION, Catalogue, Releases

import tavo_updater
from update_service.testing import TestingUpdateService

from traced_child import ChildServer


@pytest.fixture
def releases(tmp_path: Path) -> Releases:
    return Releases(tmp_path / "releases")


@pytest.fixture
def signing_key(releases: Releases) -> SigningKey:
    return releases.keygen()


@pytest.fixture
def data_dir(tmp_path: Path) -> Path:
    return tmp_path / "data"


@pytest.fixture
def make_updater(signing_key: SigningKey, data_dir: Path):
    def make(bundled_version: str = SHIPPED_VERSION, *, app: str = APP, runtime: int = RUNTIME,
             key: SigningKey | None = None) -> tavo_updater.Updater:
        return tavo_updater.Updater(app, bundled_version, runtime, (key or signing_key).public_key_b64,
                                    platform="linux", data_dir=data_dir)
    return make


@pytest.fixture
def isolated_sys_path(monkeypatch: pytest.MonkeyPatch) -> list[str]:
    """sys.path as a copy, restored after the test, so activations do not leak."""
    monkeypatch.setattr(sys, "path", list(sys.path))
    return sys.path


# -- The local update service ------------------------------------------------------
#
# Tests of check and download_and_install talk to the real update service of
# tools/update_service on the loopback interface, started and stopped by the
# `service` fixture. Releases made by `releases.pack` are published into its
# catalogue; updaters made by `make_client` trust only its throw-away CA.

@pytest.fixture
def catalogue(tmp_path: Path) -> Catalogue:
    return Catalogue(tmp_path / "catalogue")


@pytest.fixture
def service(catalogue: Catalogue, tmp_path: Path):
    with TestingUpdateService(catalogue.root, state_dir=tmp_path / "service-state") as running:
        yield running


@pytest.fixture
def make_client(signing_key: SigningKey, data_dir: Path, service):
    """Updaters that ask the test's update service and trust only its CA."""
    def make(bundled_version: str = SHIPPED_VERSION, *, app: str = APP, runtime: int = RUNTIME,
             platform: str = "linux", key: SigningKey | None = None) -> tavo_updater.Updater:
        updater = tavo_updater.Updater(app, bundled_version, runtime, (key or signing_key).public_key_b64,
                                       platform=platform, api_base=service.base_url, data_dir=data_dir)
        updater._ssl_context = ssl.create_default_context(cafile=str(service.ca_path))
        return updater
    return make


@dataclass
class OpenedRequest:
    url: str
    headers: dict[str, str]
    timeout: object
    context: object


@pytest.fixture
def opened_requests(monkeypatch: pytest.MonkeyPatch) -> list[OpenedRequest]:
    """Records every request the module opens, then opens it for real."""
    opened: list[OpenedRequest] = []
    real_urlopen = tavo_updater.urlopen

    def recording_urlopen(request, *, timeout, context):
        opened.append(OpenedRequest(request.full_url, dict(request.header_items()), timeout, context))
        return real_urlopen(request, timeout=timeout, context=context)

    monkeypatch.setattr(tavo_updater, "urlopen", recording_urlopen)
    return opened


SHORT_TIMEOUT_SECONDS = 0.5


@pytest.fixture
def short_timeout(monkeypatch: pytest.MonkeyPatch) -> None:
    """A short network time-out, so that a stalled service fails a test in
    half a second instead of the module's ten."""
    real_urlopen = tavo_updater.urlopen

    def impatient_urlopen(request, *, timeout, context):
        assert timeout == 10
        return real_urlopen(request, timeout=SHORT_TIMEOUT_SECONDS, context=context)

    monkeypatch.setattr(tavo_updater, "urlopen", impatient_urlopen)


@pytest.fixture
def child_server():
    """Installs and starts in child processes, to kill or starve under strace."""
    server = ChildServer()
    yield server
    server.close()
