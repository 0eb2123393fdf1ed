from __future__ import annotations

from typing import Any, Callable

from ..control import Child, Control, Handler, Prop
from ..property_values import check_size, check_text
from .dialog import DialogControl


class SnackBar(DialogControl):
    """A short message at the bottom of the page, with at most one action."""

    type_name = "SnackBar"
    content = Child()
    action = Prop(None, check_text)
    # Milliseconds the bar stays before the client dismisses it.
    duration = Prop(None, check_size)
    on_action = Handler()

    def __init__(
        self,
        content: Control | None = None,
        *,
        action: str | None = None,
        on_action: Callable | None = None,
        duration: float | None = None,
        **dialog_options: Any,
    ) -> None:
        super().__init__(**dialog_options)
        self.content = content
        self.action = action
        self.on_action = on_action
        self.duration = duration
