from __future__ import annotations

from typing import Any, Iterable

from ..control import Child, Children, Control, Prop
from ..property_values import check_bool
from .dialog import DialogControl


class AlertDialog(DialogControl):
    """A dialog over the page with an optional title, content and action buttons."""

    type_name = "AlertDialog"
    title = Child()
    content = Child()
    actions = Children()
    # A modal dialog can only be closed by the program, never dismissed by the user.
    modal = Prop(False, check_bool)

    def __init__(
        self,
        *,
        title: Control | None = None,
        content: Control | None = None,
        actions: Iterable[Control] | None = None,
        modal: bool | None = None,
        **dialog_options: Any,
    ) -> None:
        super().__init__(**dialog_options)
        self.title = title
        self.content = content
        self.actions = actions
        self.modal = modal
