from __future__ import annotations

from typing import Any

from ..alignment import FontWeight
from ..control import Control, Prop
from ..property_values import check_choice, check_size, check_text


class Text(Control):
    """A line (or paragraph) of text."""

    type_name = "Text"
    value = Prop("", check_text)
    size = Prop(None, check_size)
    weight = Prop(None, check_choice(FontWeight))
    color = Prop(None, check_text)

    def __init__(
        self,
        value: str | None = None,
        *,
        size: float | None = None,
        weight: FontWeight | str | None = None,
        color: str | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.value = value
        self.size = size
        self.weight = weight
        self.color = color

    def __repr__(self) -> str:
        return f"Text({self.value!r})"
