from __future__ import annotations

from typing import Any

from ..alignment import Alignment
from ..control import Child, Control, Prop
from ..property_values import check_choice, check_size, check_text


class Container(Control):
    """One child, placed by `alignment`, with optional padding and background."""

    type_name = "Container"
    content = Child()
    alignment = Prop(None, check_choice(Alignment))
    padding = Prop(None, check_size)
    bgcolor = Prop(None, check_text)

    def __init__(
        self,
        content: Control | None = None,
        *,
        alignment: Alignment | str | None = None,
        padding: float | None = None,
        bgcolor: str | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.content = content
        self.alignment = alignment
        self.padding = padding
        self.bgcolor = bgcolor
