from __future__ import annotations

from typing import Any, Iterable

from ..alignment import CrossAxisAlignment, MainAxisAlignment
from ..control import Children, Control, Prop
from ..property_values import check_choice, check_size


class Column(Control):
    """Children laid out top to bottom."""

    type_name = "Column"
    controls = Children()
    alignment = Prop(None, check_choice(MainAxisAlignment))
    horizontal_alignment = Prop(None, check_choice(CrossAxisAlignment))
    spacing = Prop(None, check_size)

    def __init__(
        self,
        controls: Iterable[Control] | None = None,
        *,
        alignment: MainAxisAlignment | str | None = None,
        horizontal_alignment: CrossAxisAlignment | str | None = None,
        spacing: float | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.controls = controls
        self.alignment = alignment
        self.horizontal_alignment = horizontal_alignment
        self.spacing = spacing
