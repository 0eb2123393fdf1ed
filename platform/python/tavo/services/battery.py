"""The battery's charge, where the machine has one."""

from __future__ import annotations

from dataclasses import dataclass

from .service import Service


@dataclass(frozen=True)
class BatteryState:
    # 0 to 100.
    level: float
    # "charging", "discharging", "full", "empty", "pending_charge",
    # "pending_discharge" or "unknown".
    state: str
    charging: bool


class Battery(Service):
    """`await tavo.Battery().state()`; fails with tavo.InvokeMethodError ("The
    battery is not available: ...") without UPower or without a battery."""

    async def state(self) -> BatteryState:
        data = await self._call("battery")
        if not isinstance(data, dict):
            raise TypeError(f"the client described the battery as {data!r}")
        return BatteryState(level=data.get("level"), state=data.get("state"), charging=bool(data.get("charging")))
