"""What every desktop service shares: finding its page and calling the client."""

from __future__ import annotations

from typing import Any

from ..page import Page, current_page


class Service:
    """A service made without a page acts on the page whose handler or task runs."""

    def __init__(self, page: Page | None = None) -> None:
        if page is not None and not isinstance(page, Page):
            raise TypeError(f"{type(self).__name__}() takes a tavo.Page, got {type(page).__name__}")
        self._page = page

    def _target(self) -> Page:
        page = self._page or current_page.get(None)
        if page is None:
            raise RuntimeError(
                f"{type(self).__name__} needs a page: use it in a page's handler or task, or pass the page"
            )
        return page

    async def _call(self, method: str, args: dict[str, Any] | None = None, *, waits_for_user: bool = False) -> Any:
        page = self._target()
        return await page.invoke_method(page, method, args or {}, waits_for_user=waits_for_user)
