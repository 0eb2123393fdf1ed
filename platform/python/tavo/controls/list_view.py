from __future__ import annotations

from typing import Any, Iterable

from ..control import Children, Control, Prop
from ..property_values import check_bool, check_size


class ListView(Control):
    """A scrolling list of rows for long lists: the client builds only the rows on screen.

    Adding, removing or changing one row sends that row alone (and an edit of the row ids);
    `auto_scroll` keeps the view at the end as rows are added while it is there."""

    type_name = "ListView"
    controls = Children()
    spacing = Prop(None, check_size)
    padding = Prop(None, check_size)
    auto_scroll = Prop(False, check_bool)

    def __init__(
        self,
        controls: Iterable[Control] | None = None,
        *,
        spacing: float | None = None,
        padding: float | None = None,
        auto_scroll: bool | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.controls = controls
        self.spacing = spacing
        self.padding = padding
        self.auto_scroll = auto_scroll

    def __repr__(self) -> str:
        return f"ListView({len(self.controls)} rows)"
