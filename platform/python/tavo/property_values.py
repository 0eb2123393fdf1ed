"""Checks of property values, so a wrong value fails where it is set, with its name."""

from __future__ import annotations

import math
from enum import Enum
from typing import Any, Callable


def check_bool(name: str, value: Any) -> bool:
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be True or False, got {value!r}")
    return value


def check_text(name: str, value: Any) -> str:
    if not isinstance(value, str):
        raise TypeError(f"{name} must be text, got {type(value).__name__}")
    return value


def check_number(name: str, value: Any) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
        raise TypeError(f"{name} must be a finite number, got {value!r}")
    return value


def check_size(name: str, value: Any) -> float:
    check_number(name, value)
    if value < 0:
        raise ValueError(f"{name} must not be negative, got {value!r}")
    return value


def check_expand(name: str, value: Any) -> bool | int:
    if isinstance(value, bool):
        return value
    if isinstance(value, int) and value > 0:
        return value
    raise TypeError(f"{name} must be True, False or a positive integer, got {value!r}")


def check_choice(choices: type[Enum]) -> Callable[[str, Any], str]:
    """A converter accepting a member of `choices` or its text value; the wire carries the text."""
    allowed = {member.value for member in choices}

    def convert(name: str, value: Any) -> str:
        text = value.value if isinstance(value, choices) else value
        if not isinstance(text, str) or text not in allowed:
            expected = ", ".join(repr(choice) for choice in sorted(allowed))
            raise ValueError(f"{name} must be one of {expected}, got {value!r}")
        return text

    return convert


def check_count(name: str, value: Any) -> int:
    """A whole number of things, 0 or more."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} must be a whole number, got {value!r}")
    if value < 0:
        raise ValueError(f"{name} must not be negative, got {value!r}")
    return value


def check_positive_count(name: str, value: Any) -> int:
    check_count(name, value)
    if value == 0:
        raise ValueError(f"{name} must be at least 1, got 0")
    return value
