"""Fixture releases, a running service and a client that trusts it."""

from __future__ import annotations

import base64
import hashlib
import http.client
import io
import json
import os
import ssl
import subprocess
import urllib.error
import urllib.parse
import urllib.request
import zipfile
from dataclasses import dataclass
from pathlib import Path

import pytest
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat

from update_service import UpdateService
from update_service.releases import folder_name


class ReleaseMaker:
    """Makes signed releases in a releases folder, the way the maker does:
    with the release tool when TAVO_RELEASE_TOOL names it, else with an
    equivalent in Python (for running these tests without a build)."""

    def __init__(self, releases: Path, work: Path) -> None:
        self.releases = releases
        self._work = work
        self._tool = os.environ.get("TAVO_RELEASE_TOOL")
        self._key_path = work / "signing-key.pem"
        if self._tool:
            run = subprocess.run([self._tool, "keygen", str(self._key_path)], capture_output=True, text=True, check=True)
            self.public_key_b64 = run.stdout.strip()
        else:
            self._key = Ed25519PrivateKey.generate()
            raw = self._key.public_key().public_bytes(Encoding.Raw, PublicFormat.Raw)
            self.public_key_b64 = base64.b64encode(raw).decode("ascii")
        self._made = 0

    def make(self, app: str, version: str, runtime: int = 3, notes: str = "", files: dict[str, bytes] | None = None) -> dict:
        """Packs a release into RELEASES/<app>/<version>; returns its release.json."""
        self._made += 1
        source = self._work / f"source-{self._made}"
        source.mkdir()
        for name, data in (files or {"main.py": f"VERSION = {version!r}\n".encode()}).items():
            (source / name).parent.mkdir(parents=True, exist_ok=True)
            (source / name).write_bytes(data)
        app_dir = self.releases / folder_name(app)
        app_dir.mkdir(parents=True, exist_ok=True)
        out = app_dir / folder_name(version)
        if self._tool:
            command = [self._tool, "pack", "--key", str(self._key_path), "--app", app, "--runtime", str(runtime), "--version", version]
            subprocess.run([*command, "--notes", notes, str(source), str(out)], capture_output=True, check=True)
        else:
            self._pack_in_python(app, version, runtime, notes, source, out)
        return json.loads((out / "release.json").read_text(encoding="utf-8"))

    def channel(self, app: str, **members: object) -> None:
        app_dir = self.releases / folder_name(app)
        app_dir.mkdir(parents=True, exist_ok=True)
        (app_dir / "channel.json").write_text(json.dumps(members), encoding="utf-8")

    def _pack_in_python(self, app: str, version: str, runtime: int, notes: str, source: Path, out: Path) -> None:
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("bundle.json", json.dumps({"app": app, "runtime": runtime, "version": version}))
            for path in sorted(source.rglob("*")):
                if path.is_file():
                    archive.write(path, path.relative_to(source).as_posix())
        data = buffer.getvalue()
        digest = hashlib.sha256(data).hexdigest()
        signature = base64.b64encode(self._key.sign(digest.encode("ascii"))).decode("ascii")
        out.mkdir()
        (out / "bundle.zip").write_bytes(data)
        release = {"app": app, "runtime": runtime, "version": version, "notes": notes, "size": len(data), "sha256": digest, "signature": signature}
        (out / "release.json").write_text(json.dumps(release), encoding="utf-8")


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


@pytest.fixture
def maker(releases: Path, tmp_path: Path) -> ReleaseMaker:
    work = tmp_path / "work"
    work.mkdir()
    return ReleaseMaker(releases, work)


@pytest.fixture
def service(releases: Path, tmp_path: Path):
    with UpdateService(releases, state_dir=tmp_path / "state") as running:
        yield running


@pytest.fixture
def client(service: UpdateService) -> Client:
    return Client(service)
