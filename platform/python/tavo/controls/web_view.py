from __future__ import annotations

from enum import StrEnum
from typing import Any, Callable

from ..control import Control, Handler, Prop
from ..property_values import check_text


def _check_prefixes(name: str, value: Any) -> list[str]:
    if isinstance(value, str) or not hasattr(value, "__iter__"):
        raise TypeError(f"{name} must be a list of address prefixes, got {type(value).__name__}")
    prefixes = list(value)
    for prefix in prefixes:
        check_text(f"an item of {name}", prefix)
    return prefixes


class JavaScriptMode(StrEnum):
    DISABLED = "disabled"
    UNRESTRICTED = "unrestricted"


class WebView(Control):
    """Web content. `url` is loaded once when the client creates the view; use the
    methods (awaited, answered by the client) to drive it afterwards."""

    type_name = "WebView"
    url = Prop(None, check_text)
    method = Prop(None, check_text)
    bgcolor = Prop(None, check_text)
    prevent_links = Prop(None, _check_prefixes)
    on_page_started = Handler()
    on_page_ended = Handler()
    on_progress = Handler()
    on_url_change = Handler()
    on_web_resource_error = Handler()
    on_console_message = Handler()
    on_javascript_alert_dialog = Handler()

    def __init__(
        self,
        url: str | None = None,
        *,
        method: str | None = None,
        bgcolor: str | None = None,
        prevent_links: list[str] | None = None,
        on_page_started: Callable | None = None,
        on_page_ended: Callable | None = None,
        on_progress: Callable | None = None,
        on_url_change: Callable | None = None,
        on_web_resource_error: Callable | None = None,
        on_console_message: Callable | None = None,
        on_javascript_alert_dialog: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.url = url
        self.method = method
        self.bgcolor = bgcolor
        self.prevent_links = prevent_links
        self.on_page_started = on_page_started
        self.on_page_ended = on_page_ended
        self.on_progress = on_progress
        self.on_url_change = on_url_change
        self.on_web_resource_error = on_web_resource_error
        self.on_console_message = on_console_message
        self.on_javascript_alert_dialog = on_javascript_alert_dialog

    async def _call(self, method: str, /, **args: Any) -> Any:
        page = self._page
        if page is None:
            raise RuntimeError(f"WebView.{method}() needs the web view on a page that has been updated since it was added")
        present = {name: value for name, value in args.items() if value is not None}
        return await page.invoke_method(self, method, present)

    async def reload(self) -> None:
        await self._call("reload")

    async def can_go_back(self) -> bool:
        return bool(await self._call("can_go_back"))

    async def can_go_forward(self) -> bool:
        return bool(await self._call("can_go_forward"))

    async def go_back(self) -> None:
        await self._call("go_back")

    async def go_forward(self) -> None:
        await self._call("go_forward")

    async def enable_zoom(self) -> None:
        await self._call("enable_zoom")

    async def disable_zoom(self) -> None:
        await self._call("disable_zoom")

    async def clear_cache(self) -> None:
        await self._call("clear_cache")

    async def clear_local_storage(self) -> None:
        await self._call("clear_local_storage")

    async def get_current_url(self) -> str | None:
        return await self._call("get_current_url")

    async def get_title(self) -> str | None:
        return await self._call("get_title")

    async def get_user_agent(self) -> str | None:
        return await self._call("get_user_agent")

    async def load_file(self, path: str) -> None:
        await self._call("load_file", path=check_text("WebView.load_file path", path))

    async def load_html(self, value: str, base_url: str | None = None) -> None:
        await self._call("load_html", value=check_text("WebView.load_html value", value), base_url=base_url)

    async def load_request(self, url: str, method: str | None = None) -> None:
        await self._call("load_request", url=check_text("WebView.load_request url", url), method=method)

    async def run_javascript(self, value: str) -> None:
        await self._call("run_javascript", value=check_text("WebView.run_javascript value", value))

    async def scroll_to(self, x: int, y: int) -> None:
        await self._call("scroll_to", x=x, y=y)

    async def scroll_by(self, x: int, y: int) -> None:
        await self._call("scroll_by", x=x, y=y)

    async def set_javascript_mode(self, mode: JavaScriptMode | str) -> None:
        await self._call("set_javascript_mode", mode=JavaScriptMode(check_text("WebView.set_javascript_mode mode", mode).lower()).value)

    def __repr__(self) -> str:
        return f"WebView({self.url!r})"
