"""Fixture releases, a running service and a client that trusts it."""

from __future__ import annotations

import hashlib
import http.client
import json
import os
import random
import shutil
import ssl
import subprocess
import urllib.error
import urllib.parse
import urllib.request
from dataclasses import dataclass
from pathlib import Path

import pytest

from update_service import UpdateService
from update_service.releases import folder_name


class ReleaseTool:
    """The maker's release tool (TAVO_RELEASE_TOOL) with one signing key for
    the whole session. Packed releases are kept by content, so a release
    that many tests use is packed once and copied."""

    def __init__(self, work: Path) -> None:
        tool = os.environ.get("TAVO_RELEASE_TOOL")
        if not tool or not os.access(tool, os.X_OK):
            pytest.exit("TAVO_RELEASE_TOOL must name the built tavo_release (ctest sets it)", returncode=2)
        self._tool = tool
        self._work = work
        self._key_path = work / "signing-key.pem"
        self.public_key_b64 = self._run("keygen", str(self._key_path)).strip()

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
            self._run("pack", "--key", str(self._key_path), "--app", app, "--runtime", str(runtime),
                      "--version", version, "--notes", notes, str(source), str(out))
        return out

    def _run(self, *arguments: str) -> str:
        run = subprocess.run([self._tool, *arguments], capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError(f"tavo_release {arguments[0]} failed: {run.stderr.strip()}")
        return run.stdout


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


def random_bytes(size: int, seed: int = 0) -> bytes:
    """Incompressible but repeatable content (so packed releases are reused)."""
    return random.Random(seed).randbytes(size)


@dataclass
class Answer:
    status: int
    headers: http.client.HTTPMessage
    body: bytes

    def json(self) -> object:
        return json.loads(self.body.decode("utf-8"))


class Client:
    """urllib with the service's CA as its only trust, like the updater."""

    def __init__(self, service: UpdateService) -> None:
        self.service = service
        self.context = ssl.create_default_context(cafile=str(service.ca_path))

    def get(self, path_or_url: str, timeout: float = 10) -> Answer:
        url = path_or_url if path_or_url.startswith("https://") else self.service.base_url + path_or_url
        try:
            with urllib.request.urlopen(url, timeout=timeout, context=self.context) as response:
                return Answer(response.status, response.headers, response.read())
        except urllib.error.HTTPError as error:
            with error:
                return Answer(error.code, error.headers, error.read())

    def raw_get(self, target: str) -> Answer:
        """Sends `target` exactly as given, with no client-side clean-up."""
        connection = http.client.HTTPSConnection("127.0.0.1", self.service.port, context=self.context, timeout=10)
        try:
            connection.putrequest("GET", target, skip_accept_encoding=True)
            connection.endheaders()
            response = connection.getresponse()
            return Answer(response.status, response.headers, response.read())
        finally:
            connection.close()

    def check(self, app: str, version: str, runtime: int | str = 3, platform: str = "macos") -> Answer:
        query = urllib.parse.urlencode({"platform": platform, "version": version, "runtime": runtime})
        return self.get(f"/api/apps/{urllib.parse.quote(app, safe='')}/update/?{query}")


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
    with UpdateService(releases, state_dir=tmp_path / "state") as running:
        yield running


@pytest.fixture
def client(service: UpdateService) -> Client:
    return Client(service)
