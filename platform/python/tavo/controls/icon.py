from __future__ import annotations

from typing import Any

from ..control import Control, Prop
from ..property_values import check_size, check_text


class Icon(Control):
    """An icon of the desktop's icon theme by name (`"emblem-ok-symbolic"`), `size`
    logical pixels square (default 16)."""

    type_name = "Icon"
    name = Prop("", check_text)
    size = Prop(None, check_size)
    color = Prop(None, check_text)

    def __init__(self, name: str | None = None, *, size: float | None = None, color: str | None = None, **common: Any) -> None:
        super().__init__(**common)
        self.name = name
        self.size = size
        self.color = color

    def __repr__(self) -> str:
        return f"Icon({self.name!r})"
