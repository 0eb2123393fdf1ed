from __future__ import annotations

import base64
import binascii
import sys
from enum import StrEnum
from pathlib import PurePosixPath
from typing import Any, Callable

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_choice, check_text


class ImageFit(StrEnum):
    """How an Image fills its box."""

    CONTAIN = "contain"
    COVER = "cover"
    FILL = "fill"
    NONE = "none"


def _check_asset_path(name: str, value: Any) -> str:
    check_text(name, value)
    path = PurePosixPath(value)
    if not value or path.is_absolute() or ".." in path.parts or "\\" in value:
        raise ValueError(f"{name} must be a path inside the app's assets folder (relative, without '..'), got {value!r}")
    return value


def _check_base64(name: str, value: Any) -> str:
    check_text(name, value)
    try:
        base64.b64decode(value, validate=True)
    except (binascii.Error, ValueError):
        raise ValueError(f"{name} must be standard Base64 text") from None
    return value


class Image(Control):
    """A picture from a file in the app's `assets/` folder (`src`, a relative path) or
    from bytes (`src_base64`, or `Image.from_bytes(data)`), in a box of `width` by
    `height`, filled as `fit` says. A missing or undecodable picture leaves an empty box
    of that size; the reason reaches `on_error` once per source (or standard error,
    without a handler)."""

    type_name = "Image"
    # The client reports why a picture cannot be shown: the program must hear of it.
    always_handled = ("error",)
    src = Prop(None, _check_asset_path)
    src_base64 = Prop(None, _check_base64)
    fit = Prop(None, check_choice(ImageFit))
    on_error = Handler()

    def __init__(
        self,
        src: str | None = None,
        *,
        src_base64: str | None = None,
        fit: ImageFit | str | None = None,
        on_error: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        if src is not None and src_base64 is not None:
            raise ValueError("Image takes src or src_base64, not both")
        self.src = src
        self.src_base64 = src_base64
        self.fit = fit
        self.on_error = on_error

    @classmethod
    def from_bytes(cls, data: bytes, **options: Any) -> Image:
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"Image.from_bytes() takes bytes, got {type(data).__name__}")
        return cls(src_base64=base64.b64encode(bytes(data)).decode("ascii"), **options)

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "error" and self.on_error is None:
            print(f"tavo: {self!r} cannot be shown: {data}", file=sys.stderr, flush=True)

    def __repr__(self) -> str:
        return f"Image({self.src!r})" if self.src is not None else "Image(<bytes>)"
