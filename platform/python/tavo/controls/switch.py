from __future__ import annotations

from typing import Any, Callable

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_bool, check_text


class Switch(Control):
    """An on/off switch with an optional label beside it.

    `value` follows the user and is up to date before `on_change` runs."""

    type_name = "Switch"
    # The client reports every change, handler or not, so `value` is what the user sees.
    always_handled = ("change",)
    value = Prop(False, check_bool)
    label = Prop(None, check_text)
    on_change = Handler()

    def __init__(
        self, label: str | None = None, *, value: bool | None = None, on_change: Callable | None = None, **common: Any
    ) -> None:
        super().__init__(**common)
        self.label = label
        self.value = False if value is None else value
        self.on_change = on_change

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "change":
            self.take_client_value("value", data, page)

    def __repr__(self) -> str:
        return f"Switch({self.label!r}, value={self.value!r})"
