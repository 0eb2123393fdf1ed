from __future__ import annotations

from typing import Any, Callable

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_bool, check_positive_count, check_text


class TextField(Control):
    """A box the user types text into.

    `value` follows what the user types: it is up to date before `on_change` runs, and
    whenever any other handler reads it. `password` hides the text (with a button that
    shows it); `multiline` makes a box of `min_lines` to `max_lines` lines in which Enter
    starts a new line; on a single line Enter sends `submit`. `focus()` moves the
    keyboard focus into the field."""

    type_name = "TextField"
    # The client reports every change of the text, handler or not, so `value` is
    # always what the user sees.
    always_handled = ("change",)
    value = Prop("", check_text)
    label = Prop(None, check_text)
    hint_text = Prop(None, check_text)
    password = Prop(False, check_bool)
    can_reveal_password = Prop(True, check_bool)
    multiline = Prop(False, check_bool)
    min_lines = Prop(None, check_positive_count)
    max_lines = Prop(None, check_positive_count)
    max_length = Prop(None, check_positive_count)
    read_only = Prop(False, check_bool)
    autofocus = Prop(False, check_bool)
    on_change = Handler()
    on_submit = Handler()
    on_focus = Handler()
    on_blur = Handler()

    def __init__(
        self,
        value: str | None = None,
        *,
        label: str | None = None,
        hint_text: str | None = None,
        password: bool | None = None,
        can_reveal_password: bool | None = None,
        multiline: bool | None = None,
        min_lines: int | None = None,
        max_lines: int | None = None,
        max_length: int | None = None,
        read_only: bool | None = None,
        autofocus: bool | None = None,
        on_change: Callable | None = None,
        on_submit: Callable | None = None,
        on_focus: Callable | None = None,
        on_blur: Callable | None = None,
        **common: Any,
    ) -> None:
        super().__init__(**common)
        self.value = "" if value is None else value
        self.label = label
        self.hint_text = hint_text
        self.password = password
        self.can_reveal_password = can_reveal_password
        self.multiline = multiline
        self.min_lines = min_lines
        self.max_lines = max_lines
        self.max_length = max_length
        self.read_only = read_only
        self.autofocus = autofocus
        self.on_change = on_change
        self.on_submit = on_submit
        self.on_focus = on_focus
        self.on_blur = on_blur

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "change":
            self.take_client_value("value", data, page)

    async def focus(self) -> None:
        """Moves the keyboard focus into the field; the field must be on the page."""
        page = self._page
        if page is None:
            raise RuntimeError(f"{self!r} is not on a page; add it and update the page first")
        await page.invoke_method(self, "focus", {})

    def __repr__(self) -> str:
        return f"TextField({self.value!r})"
