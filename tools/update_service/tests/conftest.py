"""Fixture releases, a running service and a client that trusts it."""

from __future__ import annotations

import hashlib
import json
import shutil
from pathlib import Path

import pytest
from corvane_testing.release_tool import make_signing_key, release_tool_output
from corvane_testing.service_client import ServiceClient

from update_service.testing import TestingUpdateService
from update_service.releases import folder_name


class ReleaseTool:
    """The maker's release tool (TAVO_RELEASE_TOOL) with one signing key for
    the whole session. Packed releases are kept by content, so a release
    that many tests use is packed once and copied."""

    def __init__(self, work: Path) -> None:
        self._work = work
        self._key = make_signing_key(work / "signing-key.pem")
        self.public_key_b64 = self._key.public_key_b64

    def packed(self, app: str, version: str, runtime: int, notes: str, files: dict[str, bytes]) -> Path:
        """A folder holding bundle.zip and release.json for these inputs."""
        identity = hashlib.sha256(repr((app, version, runtime, notes, sorted(files.items()))).encode()).hexdigest()
        out = self._work / "packed" / identity
        if not out.exists():
            source = self._work / "sources" / identity
            for name, data in files.items():
                (source / name).parent.mkdir(parents=True, exist_ok=True)
                (source / name).write_bytes(data)
            out.parent.mkdir(exist_ok=True)
            release_tool_output("pack", "--key", self._key.private_key, "--app", app, "--runtime", str(runtime),
                                "--version", version, "--notes", notes, source, out)
        return out


class ReleaseMaker:
    """Puts signed releases into a test's releases folder."""

    def __init__(self, releases: Path, tool: ReleaseTool) -> None:
        self.releases = releases
        self._tool = tool

    def make(self, app: str, version: str, runtime: int = 3, notes: str = "", files: dict[str, bytes] | None = None) -> dict:
        """Packs a release into RELEASES/<app>/<version>; returns its release.json."""
        packed = self._tool.packed(app, version, runtime, notes, files or {"main.py": f"VERSION = {version!r}\n".encode()})
        out = self.releases / folder_name(app) / folder_name(version)
        out.parent.mkdir(parents=True, exist_ok=True)
        shutil.copytree(packed, out)
        return json.loads((out / "release.json").read_text(encoding="utf-8"))

    def channel(self, app: str, **members: object) -> None:
        app_dir = self.releases / folder_name(app)
        app_dir.mkdir(parents=True, exist_ok=True)
        (app_dir / "channel.json").write_text(json.dumps(members), encoding="utf-8")


@pytest.fixture
def releases(tmp_path: Path) -> Path:
    path = tmp_path / "releases"
    path.mkdir()
    return path


@pytest.fixture(scope="session")
def release_tool(tmp_path_factory: pytest.TempPathFactory) -> ReleaseTool:
    return ReleaseTool(tmp_path_factory.mktemp("release-tool"))


@pytest.fixture
def maker(releases: Path, release_tool: ReleaseTool) -> ReleaseMaker:
    return ReleaseMaker(releases, release_tool)


@pytest.fixture
def service(releases: Path, tmp_path: Path):
    with TestingUpdateService(releases, state_dir=tmp_path / "state") as running:
        yield running


@pytest.fixture
def client(service: TestingUpdateService) -> ServiceClient:
    return ServiceClient(service)
