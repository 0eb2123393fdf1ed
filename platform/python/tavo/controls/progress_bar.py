from __future__ import annotations

from typing import Any

from ..control import Control, Prop
from ..property_values import check_number


def _check_fraction(name: str, value: Any) -> float:
    check_number(name, value)
    if not 0 <= value <= 1:
        raise ValueError(f"{name} must be between 0 and 1, got {value!r}")
    return value


class ProgressBar(Control):
    """A horizontal bar: `value` from 0 to 1, or None for work of unknown length."""

    type_name = "ProgressBar"
    value = Prop(None, _check_fraction)

    def __init__(self, *, value: float | None = None, **common: Any) -> None:
        super().__init__(**common)
        self.value = value

    def __repr__(self) -> str:
        return f"ProgressBar(value={self.value!r})"
