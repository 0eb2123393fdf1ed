"""The monitors the app's window can be on."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

from .service import Service


@dataclass(frozen=True)
class Monitor:
    connector: str | None
    manufacturer: str | None
    model: str | None
    # Place and size in logical pixels; `scale` device pixels to each.
    x: int
    y: int
    width: int
    height: int
    scale: int
    # Hz; 0 when the monitor does not say.
    refresh_rate: float
    width_mm: int
    height_mm: int
    # Whether the app's window is on this monitor.
    shows_window: bool


def monitors_from_client(data: Any) -> list[Monitor]:
    if not isinstance(data, dict) or not isinstance(data.get("monitors"), list):
        raise TypeError(f"the client described the screens as {data!r}")
    return [
        Monitor(
            connector=item.get("connector"),
            manufacturer=item.get("manufacturer"),
            model=item.get("model"),
            x=item.get("x"),
            y=item.get("y"),
            width=item.get("width"),
            height=item.get("height"),
            scale=item.get("scale"),
            refresh_rate=item.get("refreshRate"),
            width_mm=item.get("widthMm"),
            height_mm=item.get("heightMm"),
            shows_window=bool(item.get("showsWindow")),
        )
        for item in data["monitors"]
    ]


class Screens(Service):
    """`await tavo.Screens().monitors()`; for the changes (a monitor comes or goes,
    the window moves to another), set the page's `on_screen_change`: its event's
    `data` is the client's description, `tavo.monitors_from_client(event.data)`
    makes it a list of Monitor."""

    async def monitors(self) -> list[Monitor]:
        return monitors_from_client(await self._call("screens"))
