from __future__ import annotations

from typing import Any, Callable

from ..control import Control, Handler, Prop
from ..property_values import check_text


class IconButton(Control):
    """A button showing an icon of the desktop's icon theme (`"list-remove-symbolic"`);
    `tooltip` is its name for the user and for screen readers."""

    type_name = "IconButton"
    icon = Prop("", check_text)
    tooltip = Prop(None, check_text)
    on_click = Handler()

    def __init__(
        self, icon: str | None = None, *, tooltip: str | None = None, on_click: Callable | None = None, **common: Any
    ) -> None:
        super().__init__(**common)
        self.icon = icon
        self.tooltip = tooltip
        self.on_click = on_click

    def __repr__(self) -> str:
        return f"IconButton({self.icon!r})"
