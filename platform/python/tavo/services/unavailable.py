"""Services the desktop offers apps no sound way to provide: each call fails
with tavo.InvokeMethodError, the client's text saying so."""

from __future__ import annotations

from ..property_values import check_number, check_text
from .service import Service


class ScreenBrightness(Service):
    async def get(self) -> float:
        return await self._call("get_screen_brightness")

    async def set(self, brightness: float) -> None:
        check_number("ScreenBrightness.set brightness", brightness)
        if not 0 <= brightness <= 1:
            raise ValueError(f"ScreenBrightness.set brightness must be between 0 and 1, got {brightness!r}")
        await self._call("set_screen_brightness", {"brightness": brightness})


class Share(Service):
    async def share(self, text: str) -> None:
        check_text("Share.share text", text)
        await self._call("share", {"text": text})
