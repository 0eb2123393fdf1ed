from __future__ import annotations

from typing import Any

from ..control import Control, Prop
from ..property_values import check_bool


class Divider(Control):
    """A thin line between controls: across a column (default), or down a row with `vertical`."""

    type_name = "Divider"
    vertical = Prop(False, check_bool)

    def __init__(self, *, vertical: bool | None = None, **common: Any) -> None:
        super().__init__(**common)
        self.vertical = vertical

    def __repr__(self) -> str:
        return "Divider()"
