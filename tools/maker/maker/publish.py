"""`publish BUNDLE_DIR RELEASES_DIR`: a signed bundle made by `pack` joins
the releases folder the update service reads (tools/update_service)."""

from __future__ import annotations

import base64
import hashlib
import json
import os
import shutil
import tempfile
from pathlib import Path

from update_service.releases import BUNDLE_FILE, INDEX_FILE, RELEASE_FILE, InvalidName, folder_name
from update_service.versions import is_installable_version, padded, version_tuple

from .errors import MakerError

_CHUNK = 1 << 16


def publish(bundle_dir: Path, releases_dir: Path, public_key_b64: str | None) -> Path:
    """Returns the release's folder."""
    if not releases_dir.is_dir():
        raise MakerError(f"{releases_dir} is not a folder")
    record = _read_record(bundle_dir)
    bundle = bundle_dir / BUNDLE_FILE
    _check_bundle(bundle, record, public_key_b64)
    app, version, runtime = record["app"], record["version"], record["runtime"]
    if not is_installable_version(version):
        raise MakerError(f"{bundle_dir / RELEASE_FILE} holds no valid version")
    try:
        app_folder = releases_dir / folder_name(app)
    except InvalidName as exc:
        raise MakerError(f"{bundle_dir / RELEASE_FILE}: {exc}") from None
    target = app_folder / folder_name(version)
    _check_newer(app_folder, app, version, runtime)

    app_folder.mkdir(exist_ok=True)
    # Copied under a hidden name, which the service ignores, and renamed in
    # whole: the service never offers a release whose files are still coming.
    staging = Path(tempfile.mkdtemp(prefix=f".{target.name}.publishing-", dir=app_folder))
    try:
        # The index is optional (a bundle packed before pack wrote one);
        # without it, updaters download the whole bundle.
        for name in (BUNDLE_FILE, INDEX_FILE, RELEASE_FILE):
            if name != INDEX_FILE or (bundle_dir / name).is_file():
                _copy_synced(bundle_dir / name, staging / name)
        staging.chmod(0o755)
        if target.exists():
            raise MakerError(f"version {version} of {app} is already published")
        staging.rename(target)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        raise
    _sync_folder(app_folder)
    return target


def _read_record(bundle_dir: Path) -> dict:
    path = bundle_dir / RELEASE_FILE
    try:
        record = json.loads(path.read_text(encoding="utf-8"))
    except OSError as exc:
        raise MakerError(f"cannot read {path}: {exc.strerror or exc}; give the OUT_DIR of 'pack'") from None
    except ValueError as exc:
        raise MakerError(f"{path} is not valid JSON: {exc}") from None
    fields = {"app": str, "runtime": int, "version": str, "size": int, "sha256": str, "signature": str}
    if not isinstance(record, dict) or any(not isinstance(record.get(k), t) for k, t in fields.items()):
        raise MakerError(f"{path} is not a release record made by 'pack'")
    return record


def _check_bundle(bundle: Path, record: dict, public_key_b64: str | None) -> None:
    digest = hashlib.sha256()
    size = 0
    try:
        with bundle.open("rb") as file:
            while chunk := file.read(_CHUNK):
                digest.update(chunk)
                size += len(chunk)
    except OSError as exc:
        raise MakerError(f"cannot read {bundle}: {exc.strerror or exc}") from None
    if size != record["size"] or digest.hexdigest() != record["sha256"]:
        raise MakerError(f"{bundle} is not the archive its {RELEASE_FILE} describes")
    if public_key_b64 is None:
        return
    from cryptography.exceptions import InvalidSignature
    from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey

    try:
        key = Ed25519PublicKey.from_public_bytes(base64.b64decode(public_key_b64, validate=True))
        key.verify(base64.b64decode(record["signature"], validate=True), record["sha256"].encode("ascii"))
    except (ValueError, TypeError) as exc:
        raise MakerError(f"cannot check the signature: {exc}") from None
    except InvalidSignature:
        raise MakerError(f"{bundle} is not signed by the key given: users' updaters would refuse it") from None


def _check_newer(app_folder: Path, app: str, version: str, runtime: int) -> None:
    """The same rule the updater and the service use to order versions."""
    wanted = version_tuple(version)
    if not app_folder.is_dir():
        return
    for entry in sorted(app_folder.iterdir()):
        if entry.name.startswith(".") or not (entry / RELEASE_FILE).is_file():
            continue
        try:
            other = json.loads((entry / RELEASE_FILE).read_text(encoding="utf-8"))
            other_version, other_runtime = other["version"], other["runtime"]
        except (OSError, ValueError, KeyError, TypeError):
            raise MakerError(f"{entry / RELEASE_FILE} is malformed; fix the releases folder first") from None
        left, right = padded(wanted, version_tuple(other_version))
        if left == right:
            raise MakerError(f"version {version} of {app} is already published (as {other_version})")
        if other_runtime == runtime and left < right:
            raise MakerError(f"version {version} of {app} is not newer than the published {other_version}")


def _copy_synced(source: Path, target: Path) -> None:
    with source.open("rb") as reader, target.open("xb") as writer:
        shutil.copyfileobj(reader, writer, _CHUNK)
        writer.flush()
        os.fsync(writer.fileno())
    target.chmod(0o644)


def _sync_folder(folder: Path) -> None:
    descriptor = os.open(folder, os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)
