"""Folders of files written from a description, and snapshots to compare them by."""

from __future__ import annotations

import hashlib
import os
import random
from pathlib import Path


def make_tree(root: Path, layout: dict) -> Path:
    """Creates files (bytes or str values) and folders (None values) below root."""
    root.mkdir(parents=True, exist_ok=True)
    for relative, content in layout.items():
        path = root / relative
        if content is None:
            path.mkdir(parents=True, exist_ok=True)
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(content.encode() if isinstance(content, str) else content)
    return root


def tree_snapshot(root: Path) -> dict | None:
    """Every path below root (links not followed) with its kind and content digest;
    None when root does not exist, and the file itself under "." when it is one."""
    if not os.path.lexists(root):
        return None
    if not root.is_dir():
        return {".": ("file", hashlib.sha256(root.read_bytes()).hexdigest())}
    state = {}
    for folder, folder_names, file_names in os.walk(root):
        for name in folder_names + file_names:
            path = Path(folder) / name
            relative = os.fsdecode(path.relative_to(root))
            if path.is_symlink():
                state[relative] = ("link", os.readlink(path))
            elif path.is_dir():
                state[relative] = ("folder", None)
            elif path.is_file():
                state[relative] = ("file", hashlib.sha256(path.read_bytes()).hexdigest())
            else:
                state[relative] = ("special", None)
    return state


def random_bytes(size: int, seed: int = 0) -> bytes:
    """Incompressible but repeatable content (so equal inputs give equal files)."""
    return random.Random(seed).randbytes(size)
