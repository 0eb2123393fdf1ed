from __future__ import annotations

from typing import Any, Callable

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_bool, check_text


class Checkbox(Control):
    """A box the user ticks. With `tristate`, `value` may also be None (neither).

    `value` follows the user's clicks and is up to date before `on_change` runs."""

    type_name = "Checkbox"
    # The client reports every change, handler or not, so `value` is what the user sees.
    always_handled = ("change",)
    label = Prop(None, check_text)
    tristate = Prop(False, check_bool)
    on_change = Handler()

    def __init__(
        self,
        label: str | None = None,
        *,
        value: bool | None = False,
        tristate: bool | None = None,
        on_change: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.label = label
        self.tristate = False if tristate is None else tristate
        self.value = value
        self.on_change = on_change

    @property
    def value(self) -> bool | None:
        return self._props.get("value", False)

    @value.setter
    def value(self, value: bool | None) -> None:
        if value is None and not self.tristate:
            raise ValueError("Checkbox.value may be None only when tristate is True")
        self._props["value"] = None if value is None else check_bool("Checkbox.value", value)
        self.mark_changed()

    def wire_props(self) -> dict[str, Any]:
        props = super().wire_props()
        # None is a value of its own here (neither ticked nor not), not "the default".
        props["value"] = self._props.get("value", False)
        return props

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "change" and (isinstance(data, bool) or (data is None and self.tristate)):
            self._props["value"] = data
            page.client_changed(self, "value")

    def __repr__(self) -> str:
        return f"Checkbox({self.label!r}, value={self.value!r})"
