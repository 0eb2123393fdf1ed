from __future__ import annotations

from typing import Any

from ..control import Control, ControlHost, Handler, Prop
from ..property_values import check_bool


class DialogControl(Control):
    """Something shown over the page with `page.show_dialog` while `open` is true."""

    # The client closes dialogs on its own (dismissed, timed out); the program must
    # hear of it to keep `open` true to what the user sees.
    always_handled = ("dismiss",)
    shown_as_dialog = True
    open = Prop(False, check_bool)
    on_dismiss = Handler()

    def __init__(self, *, open: bool | None = None, on_dismiss: Any = None, **common: Any) -> None:
        super().__init__(**common)
        self.open = open
        self.on_dismiss = on_dismiss

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "dismiss":
            page.close_dialog(self)
