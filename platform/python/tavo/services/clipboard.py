"""The desktop's clipboard, for text."""

from __future__ import annotations

from ..property_values import check_text
from .service import Service


class Clipboard(Service):
    """`await tavo.Clipboard().set_text("...")`, `await tavo.Clipboard().get_text()`."""

    async def set_text(self, text: str) -> None:
        check_text("Clipboard.set_text text", text)
        await self._call("clipboard_set_text", {"text": text})

    async def get_text(self) -> str | None:
        """The clipboard's text; None when it holds none (empty, or an image)."""
        text = await self._call("clipboard_get_text")
        if text is not None and not isinstance(text, str):
            raise TypeError(f"the client answered clipboard_get_text with {type(text).__name__}, not text")
        return text
