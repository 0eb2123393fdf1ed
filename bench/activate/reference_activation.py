"""The baseline: activation written straightforwardly in Python.

The same steps as the updater's activate(), _verified() and _intact(),
with zipfile, hashlib and os.walk doing the work.
"""

from __future__ import annotations

import base64
import hashlib
import io
import json
import os
import shutil
import sys
import zipfile
from pathlib import Path, PurePosixPath

from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

MARKERS = {".verified", ".booting", ".bundle.zip", ".bad"}


def version(value: str) -> tuple:
    text = value.lstrip("v").split("+", 1)[0].split("-", 1)[0]
    try:
        return tuple(int(piece) for piece in text.split("."))
    except ValueError:
        return ()


def newer(left: str, right: str) -> bool:
    a, b = version(left), version(right)
    if not a or not b:
        return False
    width = max(len(a), len(b))
    return a + (0,) * (width - len(a)) > b + (0,) * (width - len(b))


def _raise(error: OSError) -> None:
    raise error


def intact(folder: Path, archive: bytes) -> bool:
    expected = {}
    with zipfile.ZipFile(io.BytesIO(archive)) as bundle:
        for info in bundle.infolist():
            if info.filename.endswith("/"):
                continue
            expected[str(PurePosixPath(info.filename))] = hashlib.sha256(bundle.read(info)).digest()

    present = {}
    for root, dirs, files in os.walk(folder, onerror=_raise):
        root_path = Path(root)
        relative_root = PurePosixPath(root_path.relative_to(folder).as_posix())
        kept = []
        for name in dirs + files:
            relative = relative_root / name
            if relative.parts[0] in MARKERS or "__pycache__" in relative.parts:
                continue
            path = root_path / name
            if path.is_symlink():
                return False
            if name in dirs:
                kept.append(name)
            elif path.is_file():
                present[str(relative)] = path
        dirs[:] = kept

    if present.keys() != expected.keys():
        return False
    for key, digest in expected.items():
        if hashlib.sha256(present[key].read_bytes()).digest() != digest:
            return False
    return True


class ReferenceUpdater:
    def __init__(self, app_slug: str, bundled_version: str, runtime: int, public_key_b64: str, data_dir: Path):
        self.app_slug = app_slug
        self.bundled_version = bundled_version
        self.runtime = runtime
        self._key = Ed25519PublicKey.from_public_bytes(base64.b64decode(public_key_b64, validate=True))
        self.updates_dir = Path(data_dir) / "updates"
        self.active_version = bundled_version

    def _verified(self, folder: Path) -> bool:
        try:
            marker = json.loads((folder / ".verified").read_text(encoding="utf-8"))
            digest, sig = marker["sha256"], marker["signature"]
            if not isinstance(digest, str) or len(digest) != 64 or len(sig) > 200:
                return False
            self._key.verify(base64.b64decode(sig, validate=True), digest.encode("ascii"))
            archive = (folder / ".bundle.zip").read_bytes()
            if hashlib.sha256(archive).hexdigest() != digest:
                return False
            if not intact(folder, archive):
                return False
            manifest = json.loads((folder / "bundle.json").read_text(encoding="utf-8"))
            return (manifest.get("app") == self.app_slug and manifest.get("runtime") == self.runtime
                    and manifest.get("version") == folder.name)
        except (OSError, ValueError, KeyError, TypeError, UnicodeError, InvalidSignature, zipfile.BadZipFile):
            return False

    def activate(self) -> str:
        self.updates_dir.mkdir(parents=True, exist_ok=True)
        candidates = []
        for entry in self.updates_dir.iterdir():
            if not (entry.is_dir() and newer(entry.name, self.bundled_version) and self._verified(entry)):
                continue
            if (entry / ".booting").exists():
                (entry / ".bad").write_text("startup failed\n", encoding="utf-8")
                (entry / ".booting").unlink(missing_ok=True)
                continue
            if (entry / ".bad").exists():
                continue
            candidates.append((version(entry.name), entry))
        if not candidates:
            self.active_version = self.bundled_version
            return self.bundled_version
        chosen = max(candidates, key=lambda candidate: candidate[0])[1]
        (chosen / ".booting").write_text("booting\n", encoding="utf-8")
        for cache in sorted(chosen.rglob("__pycache__")):
            shutil.rmtree(cache, ignore_errors=True)
        sys.path.insert(0, str(chosen))
        self.active_version = chosen.name
        return chosen.name

    def mark_healthy(self) -> None:
        if not self.updates_dir.exists():
            return
        for entry in self.updates_dir.iterdir():
            if entry.is_dir() and (entry / ".booting").exists():
                (entry / ".booting").unlink(missing_ok=True)
