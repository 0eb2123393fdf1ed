"""The baseline: activation written straightforwardly in Python.

The same steps as the updater's activate(), _verified() and _intact(),
with zipfile, hashlib and os.walk doing the work: _intact is the tests'
reference (corvane_testing.reference_intact), the version rule the update
service's (update_service.versions).
"""

from __future__ import annotations

import base64
import hashlib
import json
import shutil
import sys
import zipfile
from pathlib import Path

from corvane_testing.reference_intact import intact
from cryptography.exceptions import InvalidSignature
from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
from update_service.versions import is_newer, version_tuple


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
            if not (entry.is_dir() and is_newer(entry.name, self.bundled_version) and self._verified(entry)):
                continue
            if (entry / ".booting").exists():
                (entry / ".bad").write_text("startup failed\n", encoding="utf-8")
                (entry / ".booting").unlink(missing_ok=True)
                continue
            if (entry / ".bad").exists():
                continue
            candidates.append((version_tuple(entry.name), entry))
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
