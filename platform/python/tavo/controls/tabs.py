from __future__ import annotations

from typing import Any, Callable, Iterable

from ..control import Child, Children, Control, ControlHost, Handler, Prop
from ..property_values import check_count, check_text


class Tab(Control):
    """One tab of a Tabs control: its label and the control shown while it is selected."""

    type_name = "Tab"
    label = Prop("", check_text)
    content = Child()

    def __init__(self, label: str | None = None, content: Control | None = None, **common: Any) -> None:
        super().__init__(**common)
        self.label = "" if label is None else label
        self.content = content

    def __repr__(self) -> str:
        return f"Tab({self.label!r})"


class Tabs(Control):
    """Tabs with one content each; `selected_index` follows the user and is up to date
    before `on_change` runs."""

    type_name = "Tabs"
    # The client reports every switch, handler or not, so `selected_index` is what the user sees.
    always_handled = ("change",)
    tabs = Children()
    selected_index = Prop(0, check_count)
    on_change = Handler()

    def __init__(
        self,
        tabs: Iterable[Tab] | None = None,
        *,
        selected_index: int | None = None,
        on_change: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.tabs = tabs
        self.selected_index = 0 if selected_index is None else selected_index
        self.on_change = on_change

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "change" and isinstance(data, int) and 0 <= data < len(self.tabs):
            self.take_client_value("selected_index", data, page)

    def __repr__(self) -> str:
        return f"Tabs({len(self.tabs)} tabs)"
