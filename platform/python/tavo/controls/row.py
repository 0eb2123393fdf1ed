from __future__ import annotations

from typing import Any, Iterable

from ..alignment import CrossAxisAlignment, MainAxisAlignment
from ..control import Children, Control, Prop
from ..property_values import check_choice, check_size


class Row(Control):
    """Children laid out left to right."""

    type_name = "Row"
    controls = Children()
    alignment = Prop(None, check_choice(MainAxisAlignment))
    vertical_alignment = Prop(None, check_choice(CrossAxisAlignment))
    spacing = Prop(None, check_size)

    def __init__(
        self,
        controls: Iterable[Control] | None = None,
        *,
        alignment: MainAxisAlignment | str | None = None,
        vertical_alignment: CrossAxisAlignment | str | None = None,
        spacing: float | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.controls = controls
        self.alignment = alignment
        self.vertical_alignment = vertical_alignment
        self.spacing = spacing
