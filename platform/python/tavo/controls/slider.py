from __future__ import annotations

from typing import Any, Callable

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_number, check_positive_count


class Slider(Control):
    """A handle the user drags between `min` and `max`; with `divisions` it stops at that
    many equal steps. `value` follows the user and is up to date before `on_change` runs;
    `on_change_end` runs once the user lets go (or after a key press)."""

    type_name = "Slider"
    # The client reports every move, handler or not, so `value` is what the user sees.
    always_handled = ("change",)
    value = Prop(None, check_number)
    min = Prop(0.0, check_number)
    max = Prop(1.0, check_number)
    divisions = Prop(None, check_positive_count)
    on_change = Handler()
    on_change_end = Handler()

    def __init__(
        self,
        *,
        value: float | None = None,
        min: float | None = None,
        max: float | None = None,
        divisions: int | None = None,
        on_change: Callable | None = None,
        on_change_end: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.min = 0.0 if min is None else min
        self.max = 1.0 if max is None else max
        if self.min >= self.max:
            raise ValueError(f"Slider.min must be below Slider.max, got {self.min!r} and {self.max!r}")
        self.divisions = divisions
        self.value = self.min if value is None else value
        self.on_change = on_change
        self.on_change_end = on_change_end

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name in ("change", "change_end"):
            self.take_client_value("value", data, page)

    def __repr__(self) -> str:
        return f"Slider(value={self.value!r})"
