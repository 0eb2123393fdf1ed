"""Keys, signed releases and installed versions, made by the maker's release
tool as the updater will be given them in the field, and the catalogue a local
update service serves them from. Everything is written where the test says."""

from __future__ import annotations

import base64
import hashlib
import io
import json
import shutil
import textwrap
import zipfile
from dataclasses import dataclass
from pathlib import Path

from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PrivateKey
from cryptography.hazmat.primitives.serialization import Encoding, PublicFormat
from update_service.releases import folder_name

from .release_tool import SigningKey, make_signing_key, release_tool_output

APP = "notes"
RUNTIME = 3
SHIPPED_VERSION = "1.3"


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
        return make_signing_key(self._new_path("key"))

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
        release_tool_output("pack", "--key", key.private_key, "--app", app, "--runtime", str(runtime),
                         "--version", version, source, out)
        record = json.loads((out / "release.json").read_text(encoding="utf-8"))
        return Release(out / "bundle.zip", record)

    def sign(self, key: SigningKey, archive: Path) -> str:
        """Signs an archive made by a test itself (odd or crafted ones)."""
        return release_tool_output("sign", "--key", key.private_key, archive).strip()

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


class Catalogue:
    """The releases folder that the test's update service serves."""

    def __init__(self, root: Path):
        self.root = root
        self.root.mkdir()

    def publish(self, release: Release, *, with_index: bool = False, **overrides: object) -> dict:
        """Publishes `release`; `overrides` change members of its release.json
        (say, to offer an archive under another app or version than its
        manifest names). `with_index` publishes the index pack wrote beside
        the archive, so that updaters holding an earlier version download
        only what changed. Returns the published release.json."""
        record = {**release.record, **overrides}
        folder = self.root / folder_name(record["app"]) / folder_name(record["version"])
        folder.mkdir(parents=True)
        shutil.copyfile(release.archive, folder / "bundle.zip")
        if with_index:
            shutil.copyfile(release.archive.with_name("bundle.index"), folder / "bundle.index")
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


def work_areas(data_dir: Path) -> list[Path]:
    return sorted(data_dir.glob("tavo-update-*")) if data_dir.is_dir() else []




class SignedReleases:
    """Releases of one app, packed and signed by the maker's release tool with a
    key of their own, in the folder layout the local update service serves."""

    def __init__(self, root: Path, app: str, runtime: int) -> None:
        self.root = root
        self.app = app
        self.runtime = runtime
        self.folder = root / "releases"
        (self.folder / app).mkdir(parents=True)
        self._key = make_signing_key(root / "signing-key.pem")
        self.public_key_b64 = self._key.public_key_b64

    def publish(self, version: str, files: dict[str, str | bytes]) -> None:
        source = self.root / "sources" / version
        for name, content in files.items():
            path = source / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, bytes):
                path.write_bytes(content)
            else:
                path.write_text(textwrap.dedent(content), encoding="utf-8")
        release_tool_output("pack", "--key", self._key.private_key, "--app", self.app, "--runtime",
                            str(self.runtime), "--version", version, source, self.folder / self.app / version)

    def channel(self, **settings: object) -> None:
        (self.folder / self.app / "channel.json").write_text(json.dumps(settings), encoding="utf-8")
