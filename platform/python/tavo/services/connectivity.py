"""The machine's network connectivity, now and as it changes."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

from .service import Service


@dataclass(frozen=True)
class ConnectivityState:
    # "none", "local" (no route beyond this network), "limited" (no internet),
    # "portal" (a captive portal stands in the way) or "full".
    connectivity: str
    # Whether any network route exists.
    available: bool
    # Whether the network charges by the byte (a phone's tether, say).
    metered: bool

    @staticmethod
    def from_client(data: Any) -> ConnectivityState:
        if not isinstance(data, dict):
            raise TypeError(f"the client described the connectivity as {data!r}")
        return ConnectivityState(str(data.get("connectivity")), bool(data.get("available")),
                                 bool(data.get("metered")))


class Connectivity(Service):
    """`await tavo.Connectivity().check()`; for the changes, set the page's
    `on_connectivity_change`: its event's `data` is a ConnectivityState."""

    async def check(self) -> ConnectivityState:
        return ConnectivityState.from_client(await self._call("connectivity"))
