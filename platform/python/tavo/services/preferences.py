"""Key-value preferences of the app, kept by the desktop side in the app's folder."""

from __future__ import annotations

import math
from typing import Any

from ..property_values import check_text
from .service import Service


def _check_key(method: str, key: Any) -> str:
    check_text(f"Preferences.{method} key", key)
    if not key:
        raise ValueError(f"Preferences.{method} key must not be empty")
    return key


def _check_json_value(value: Any, where: str = "value") -> None:
    """JSON as it comes back: text keys only, finite numbers, no tuples turned into lists
    unseen, so what `get` returns equals what `set` was given."""
    if value is None or isinstance(value, (bool, str, int)):
        return
    if isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError(f"Preferences.set {where} must be a finite number, got {value!r}")
        return
    if isinstance(value, list):
        for index, item in enumerate(value):
            _check_json_value(item, f"{where}[{index}]")
        return
    if isinstance(value, dict):
        for key, item in value.items():
            if not isinstance(key, str):
                raise TypeError(f"Preferences.set {where} has a key that is not text: {key!r}")
            _check_json_value(item, f"{where}[{key!r}]")
        return
    raise TypeError(
        f"Preferences.set {where} must be None, a bool, a number, text, a list or a dict with text keys, "
        f"got {type(value).__name__}"
    )


class Preferences(Service):
    """JSON values under text keys, kept across restarts:
    `await tavo.Preferences().set("theme", "dark")`. Every change is on disk
    before its call returns; the calls fail with `tavo.InvokeMethodError` when the
    desktop side cannot keep them (the reason in its text)."""

    async def get(self, key: str, default: Any = None) -> Any:
        answer = await self._call("preferences_get", {"key": _check_key("get", key)})
        if not isinstance(answer, dict) or "found" not in answer:
            raise TypeError(f"the client answered preferences_get with {answer!r}")
        return answer.get("value") if answer["found"] else default

    async def set(self, key: str, value: Any) -> None:
        _check_key("set", key)
        _check_json_value(value)
        await self._call("preferences_set", {"key": key, "value": value})

    async def remove(self, key: str) -> bool:
        """True when the key was there."""
        return bool(await self._call("preferences_remove", {"key": _check_key("remove", key)}))

    async def keys(self) -> list[str]:
        """The keys, sorted."""
        return list(await self._call("preferences_keys"))

    async def clear(self) -> None:
        await self._call("preferences_clear")
