"""The app's icon: a PNG or an SVG image, placed where the desktop's icon
theme looks for it."""

from __future__ import annotations

import struct
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from pathlib import Path

from .errors import UsageError

_PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_SVG_ROOT = "{http://www.w3.org/2000/svg}svg"
# The sizes the hicolor theme has folders for.
_THEME_SIZES = (16, 22, 24, 32, 48, 64, 96, 128, 192, 256, 512)


@dataclass(frozen=True)
class Icon:
    path: Path
    # "png" or "svg".
    kind: str
    # The hicolor folder it goes into: "256x256" or "scalable".
    theme_folder: str

    def theme_path(self, app_id: str) -> str:
        """Its place below share/icons/."""
        return f"hicolor/{self.theme_folder}/apps/{app_id}.{self.kind}"


def checked_icon(path: Path) -> Icon:
    try:
        data = path.read_bytes()
    except OSError as exc:
        raise UsageError(f"cannot read the icon {path}: {exc.strerror or exc}") from None
    if data.startswith(_PNG_SIGNATURE):
        return Icon(path, "png", _png_folder(path, data))
    if _is_svg(data):
        return Icon(path, "svg", "scalable")
    raise UsageError(f"the icon {path} is no PNG or SVG image")


def _png_folder(path: Path, data: bytes) -> str:
    # The first chunk of every PNG is IHDR: width and height, big-endian.
    if len(data) < 33 or data[12:16] != b"IHDR":
        raise UsageError(f"the icon {path} is no PNG or SVG image")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or width not in _THEME_SIZES:
        sizes = ", ".join(str(size) for size in _THEME_SIZES)
        raise UsageError(f"the icon {path} is {width}x{height}; a PNG icon must be square, one of {sizes} pixels")
    return f"{width}x{height}"


def _is_svg(data: bytes) -> bool:
    try:
        return ElementTree.fromstring(data).tag == _SVG_ROOT
    except (ElementTree.ParseError, ValueError):
        return False
