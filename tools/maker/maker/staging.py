"""Outputs that appear whole or not at all."""

from __future__ import annotations

import shutil
import tempfile
from collections.abc import Iterator
from contextlib import contextmanager
from pathlib import Path

from .errors import MakerError


def require_fresh_target(target: Path) -> None:
    """`target` may be absent or an empty folder, nothing else."""
    if target.is_symlink() or (target.exists() and (not target.is_dir() or any(target.iterdir()))):
        raise MakerError(f"{target} exists and is not an empty folder")


@contextmanager
def staged_folder(target: Path) -> Iterator[Path]:
    """Yields a hidden sibling of `target` to fill; it becomes `target` when
    the block ends well and is removed when it fails. Missing parents are
    made, and removed again on failure."""
    require_fresh_target(target)
    target = target.absolute()
    made: list[Path] = []
    for parent in reversed(target.parents):
        if not parent.exists():
            made.append(parent)
    try:
        target.parent.mkdir(parents=True, exist_ok=True)
        staging = Path(tempfile.mkdtemp(prefix=f".{target.name}.tavo_maker-", dir=target.parent))
    except OSError as exc:
        _remove_made(made)
        raise MakerError(f"cannot create {target}: {exc.strerror or exc}") from None
    try:
        yield staging
        staging.chmod(0o755)
        if target.exists():
            target.rmdir()
        staging.rename(target)
    except BaseException:
        shutil.rmtree(staging, ignore_errors=True)
        _remove_made(made)
        raise


def _remove_made(made: list[Path]) -> None:
    for folder in reversed(made):
        try:
            folder.rmdir()
        except OSError:
            break
