from __future__ import annotations

from typing import Any, Callable

from ..control import Control, Handler, Prop
from ..property_values import check_text


class TextButton(Control):
    """A flat button, its label alone; `on_click` receives one ControlEvent."""

    type_name = "TextButton"
    text = Prop("", check_text)
    on_click = Handler()

    def __init__(self, text: str | None = None, *, on_click: Callable | None = None, **common: Any) -> None:
        super().__init__(**common)
        self.text = text
        self.on_click = on_click

    def __repr__(self) -> str:
        return f"{type(self).__name__}({self.text!r})"
