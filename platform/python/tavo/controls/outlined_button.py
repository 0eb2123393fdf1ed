from __future__ import annotations

from .text_button import TextButton


class OutlinedButton(TextButton):
    """A button drawn with an outline; `on_click` receives one ControlEvent."""

    type_name = "OutlinedButton"
