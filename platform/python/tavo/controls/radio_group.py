from __future__ import annotations

from typing import Any, Callable

from ..control import Child, Control, ControlHost, Handler, Prop
from ..property_values import check_text


class RadioGroup(Control):
    """Radio buttons that exclude each other: `content` holds the Radio controls (in a
    Column or Row, say), `value` is the key of the one picked (None: none). `value`
    follows the user and is up to date before `on_change` runs."""

    type_name = "RadioGroup"
    # The client reports every pick, handler or not, so `value` is what the user sees.
    always_handled = ("change",)
    content = Child()
    value = Prop(None, check_text)
    on_change = Handler()

    def __init__(
        self, content: Control | None = None, *, value: str | None = None, on_change: Callable | None = None, **common: Any
    ) -> None:
        super().__init__(**common)
        self.content = content
        self.value = value
        self.on_change = on_change

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "change":
            self.take_client_value("value", data, page)

    def __repr__(self) -> str:
        return f"RadioGroup(value={self.value!r})"
