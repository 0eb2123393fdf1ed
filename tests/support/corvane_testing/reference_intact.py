"""The installed-tree check (`Updater._intact`) written plainly over zipfile,
hashlib and os.walk: the reference the native check is compared with
(updater/tests/test_archive_agreement.py) and the baseline it is timed
against (bench/activate).

A folder is intact when its regular files, leaving out the top-level
markers and every `__pycache__`, are exactly the archive's file members,
byte for byte, and it holds no symbolic link.
"""

from __future__ import annotations

import hashlib
import io
import os
import zipfile
from pathlib import Path, PurePosixPath

MARKERS = frozenset({".verified", ".booting", ".bundle.zip", ".bad"})


def intact(folder: Path, archive: bytes) -> bool:
    expected = {}
    with zipfile.ZipFile(io.BytesIO(archive)) as bundle:
        for info in bundle.infolist():
            if info.filename.endswith("/"):
                continue
            expected[str(PurePosixPath(info.filename))] = hashlib.sha256(_member_content(bundle, info)).digest()

    present = {}
    # A folder that cannot be listed cannot be vouched for: its errors propagate.
    for root, dirs, files in os.walk(folder, onerror=_raise):
        root_path = Path(root)
        relative_root = PurePosixPath(root_path.relative_to(folder).as_posix())
        kept = []
        for name in dirs:
            if _ignored(relative_root / name):
                continue
            if (root_path / name).is_symlink():
                return False
            kept.append(name)
        dirs[:] = kept
        for name in files:
            relative = relative_root / name
            if _ignored(relative):
                continue
            path = root_path / name
            if path.is_symlink():
                return False
            if path.is_file():
                present[str(relative)] = path

    if present.keys() != expected.keys():
        return False
    for key, digest in expected.items():
        if hashlib.sha256(present[key].read_bytes()).digest() != digest:
            return False
    return True


def _raise(error: OSError) -> None:
    raise error


def _ignored(relative: PurePosixPath) -> bool:
    return relative.parts[0] in MARKERS or "__pycache__" in relative.parts


def _member_content(bundle: zipfile.ZipFile, info: zipfile.ZipInfo) -> bytes:
    try:
        with bundle.open(info) as member:
            # The one intended difference: bundles are written with deflate,
            # and the updater refuses bzip2 and LZMA members once zipfile's
            # header checks have passed, without decoding their data (where
            # zipfile may raise BadZipFile or OSError for damaged data).
            if info.compress_type in (zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA):
                raise NotImplementedError(f"compression type {info.compress_type} is not read by this updater")
            return member.read()
    except IndexError as error:
        # zipfile builds its "password required" message with repr(info),
        # which itself fails for a member with an empty name. The updater
        # reports what zipfile meant to say.
        raise RuntimeError("File is encrypted, password required for extraction") from error
