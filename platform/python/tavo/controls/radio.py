from __future__ import annotations

from typing import Any

from ..control import Control, Prop
from ..property_values import check_text


class Radio(Control):
    """One choice of the RadioGroup it is placed in (anywhere inside the group's
    content): `value` is the key the group's `value` takes when the user picks it."""

    type_name = "Radio"
    value = Prop("", check_text)
    label = Prop(None, check_text)

    def __init__(self, value: str | None = None, *, label: str | None = None, **common: Any) -> None:
        super().__init__(**common)
        self.value = "" if value is None else value
        self.label = label

    def __repr__(self) -> str:
        return f"Radio({self.value!r})"
