"""Opening an address with the desktop's handler for it, through the client."""

from __future__ import annotations

from .page import Page, current_page
from .property_values import check_text


class UrlLauncher:
    """`await UrlLauncher().launch_url(url)` from a page handler or task; outside
    one, give the page: `UrlLauncher(page)`."""

    def __init__(self, page: Page | None = None) -> None:
        self._page = page

    async def launch_url(self, url: str) -> bool:
        check_text("UrlLauncher.launch_url url", url)
        page = self._page or current_page.get(None)
        if page is None:
            raise RuntimeError("UrlLauncher needs a page: use it in a page's handler or task, or pass the page")
        return bool(await page.invoke_method(page, "launch_url", {"url": url}))
