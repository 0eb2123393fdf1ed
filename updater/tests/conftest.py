"""Fixtures of the tavo_updater tests.

Keys, bundle archives and release records come from the maker's release tool
(path in TAVO_RELEASE_TOOL), so the module is tested against what it will be
given in the field. `install_release` leaves a version folder exactly as an
install does: the archive extracted, ".verified" and ".bundle.zip" beside it.
Everything is written below the test's own temporary folder.
"""

from __future__ import annotations

import base64
import hashlib
import io
import json
import os
import shutil
import ssl
import subprocess
import sys
import zipfile
from dataclasses import dataclass
from pathlib import Path

import pytest
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

import tavo_updater
from update_service import UpdateService
from update_service.releases import folder_name

from traced_child import ChildServer

APP = "notes"
RUNTIME = 3
SHIPPED_VERSION = "1.3"


@dataclass(frozen=True)
class SigningKey:
    private_key: Path
    public_key_b64: str


@dataclass(frozen=True)
class Release:
    archive: Path
    record: dict

    @property
    def version(self) -> str:
        return self.record["version"]


def unrelated_public_key_b64() -> str:
    """A valid public key for tests that verify nothing with it."""
    raw = Ed25519PrivateKey.generate().public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
    return base64.b64encode(raw).decode("ascii")


def release_tool() -> str:
    tool = os.environ.get("TAVO_RELEASE_TOOL")
    if not tool or not os.access(tool, os.X_OK):
        pytest.fail("TAVO_RELEASE_TOOL must name the built tavo_release executable")
    return tool


def run_release_tool(*arguments: str | os.PathLike) -> str:
    completed = subprocess.run([release_tool(), *map(str, arguments)], capture_output=True, text=True)
    if completed.returncode != 0:
        pytest.fail(f"tavo_release {arguments[0]} failed: {completed.stderr}")
    return completed.stdout


class Releases:
    """Makes keys and signed releases in a folder of the test's own."""

    def __init__(self, root: Path):
        self.root = root
        self.root.mkdir()
        self._count = 0

    def _new_path(self, stem: str) -> Path:
        self._count += 1
        return self.root / f"{stem}-{self._count}"

    def keygen(self) -> SigningKey:
        private_key = self._new_path("key")
        public_key = run_release_tool("keygen", private_key).strip()
        return SigningKey(private_key, public_key)

    def pack(self, key: SigningKey, version: str, files: dict[str, str | bytes] | None = None, *,
             app: str = APP, runtime: int = RUNTIME) -> Release:
        source = self._new_path("source")
        for name, content in (files if files is not None else default_files(version)).items():
            path = source / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, str):
                path.write_text(content, encoding="utf-8")
            else:
                path.write_bytes(content)
        source.mkdir(exist_ok=True)
        out = self._new_path("release")
        run_release_tool("pack", "--key", key.private_key, "--app", app, "--runtime", str(runtime),
                         "--version", version, source, out)
        record = json.loads((out / "release.json").read_text(encoding="utf-8"))
        return Release(out / "bundle.zip", record)

    def sign(self, key: SigningKey, archive: Path) -> str:
        """Signs an archive made by a test itself (odd or crafted ones)."""
        return run_release_tool("sign", "--key", key.private_key, archive).strip()

    def crafted(self, key: SigningKey, archive_bytes: bytes) -> Release:
        """A release of an archive the test built byte by byte."""
        archive = self._new_path("crafted").with_suffix(".zip")
        archive.write_bytes(archive_bytes)
        record = {"sha256": hashlib.sha256(archive_bytes).hexdigest(), "signature": self.sign(key, archive)}
        return Release(archive, record)


def default_files(version: str) -> dict[str, str]:
    """A small program whose package reports the bundle's version."""
    return {
        "main.py": "import notes_app\n",
        "notes_app/__init__.py": f"VERSION = {version!r}\n",
        "notes_app/screens/home.py": "TITLE = 'Catatan'\n",
    }


def write_markers(folder: Path, archive: Path, sha256: str, signature: str) -> None:
    (folder / ".verified").write_text(json.dumps({"sha256": sha256, "signature": signature}), encoding="utf-8")
    shutil.copyfile(archive, folder / ".bundle.zip")


def install_release(updates_dir: Path, release: Release, folder_name: str | None = None) -> Path:
    """Installs `release` as an install does and returns its version folder."""
    folder = updates_dir / (folder_name or release.version)
    folder.mkdir(parents=True)
    with zipfile.ZipFile(release.archive) as archive:
        archive.extractall(folder)
    write_markers(folder, release.archive, release.record["sha256"], release.record["signature"])
    return folder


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

class Catalogue:
    """The releases folder that the test's update service serves."""

    def __init__(self, root: Path):
        self.root = root
        self.root.mkdir()

    def publish(self, release: Release, **overrides: object) -> dict:
        """Publishes `release`; `overrides` change members of its release.json
        (say, to offer an archive under another app or version than its
        manifest names). Returns the published release.json."""
        record = {**release.record, **overrides}
        folder = self.root / folder_name(record["app"]) / folder_name(record["version"])
        folder.mkdir(parents=True)
        shutil.copyfile(release.archive, folder / "bundle.zip")
        record["size"] = (folder / "bundle.zip").stat().st_size
        (folder / "release.json").write_text(json.dumps(record), encoding="utf-8")
        return record

    def publish_archive(self, key: SigningKey, releases: Releases, archive_bytes: bytes, version: str, *,
                        app: str = APP, runtime: int = RUNTIME) -> dict:
        """Publishes an archive the test built itself, signed with `key`."""
        crafted = releases.crafted(key, archive_bytes)
        record = {"app": app, "runtime": runtime, "version": version, "notes": "", **crafted.record}
        return self.publish(Release(crafted.archive, record))

    def channel(self, app: str = APP, **members: object) -> None:
        folder = self.root / folder_name(app)
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "channel.json").write_text(json.dumps(members), encoding="utf-8")


def zip_bytes(members: dict[str, str | bytes] | list[tuple[zipfile.ZipInfo | str, str | bytes]]) -> bytes:
    """A ZIP archive built in memory; members may be ZipInfo objects, so that
    names and attributes can be anything a hostile archive could hold."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, content in (members.items() if isinstance(members, dict) else members):
            archive.writestr(name, content)
    return buffer.getvalue()


def manifest_text(version: str, *, app: str = APP, runtime: object = RUNTIME) -> str:
    return json.dumps({"app": app, "version": version, "runtime": runtime})


def folder_snapshot(folder: Path) -> dict[str, bytes | None] | None:
    """Every path below `folder` with its content (None for directories);
    None when the folder does not exist."""
    if not folder.exists():
        return None
    if not folder.is_dir():
        return {".": folder.read_bytes()}
    return {str(path.relative_to(folder)): (None if path.is_dir() else path.read_bytes())
            for path in sorted(folder.rglob("*"))}


def work_areas(data_dir: Path) -> list[Path]:
    return sorted(data_dir.glob("tavo-update-*")) if data_dir.is_dir() else []


@pytest.fixture
def catalogue(tmp_path: Path) -> Catalogue:
    return Catalogue(tmp_path / "catalogue")


@pytest.fixture
def service(catalogue: Catalogue, tmp_path: Path):
    with UpdateService(catalogue.root, state_dir=tmp_path / "service-state") as running:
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
