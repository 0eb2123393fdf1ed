"""Where the tool finds what it builds on: the packaged host and the release
tool of the build it came with (written by CMake into tavo_maker.json beside
the launcher), and the tavo package of this source tree."""

from __future__ import annotations

import json
import os
from pathlib import Path

from .errors import MakerError

_SOURCE_DIR = Path(__file__).resolve().parents[3]
# Set by the launcher CMake writes into the build folder.
CONFIG_VARIABLE = "CORVANE_MAKER_CONFIG"


def _config() -> dict:
    path = os.environ.get(CONFIG_VARIABLE)
    if not path:
        raise MakerError("run the tool as built: <build folder>/tavo_maker (target tavo_maker)")
    try:
        return json.loads(Path(path).read_text(encoding="utf-8"))
    except (OSError, ValueError) as exc:
        raise MakerError(f"cannot read the tool's settings {path}: {exc}") from None


def packaged_host() -> Path:
    return Path(_config()["packaged_host"])


def release_tool() -> Path:
    tool = Path(_config()["release_tool"])
    if not tool.is_file():
        raise MakerError(f"{tool} is missing; build the target tavo_maker first")
    return tool


def tavo_package() -> Path:
    return _SOURCE_DIR / "platform" / "python" / "tavo"
