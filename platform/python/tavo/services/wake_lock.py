"""Keeping the screen on while the app needs it."""

from __future__ import annotations

from .service import Service


class WakeLock(Service):
    """`await tavo.WakeLock().enable()` keeps the screen from dimming and locking
    until `disable()` (or the app ends). Where the desktop grants no such lock
    (no session manager), `enable` fails with tavo.InvokeMethodError saying so."""

    async def enable(self) -> None:
        await self._call("wake_lock_enable")

    async def disable(self) -> None:
        await self._call("wake_lock_disable")

    async def is_enabled(self) -> bool:
        return bool(await self._call("wake_lock_is_enabled"))
