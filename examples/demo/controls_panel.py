"""The demo's second panel: the input controls and a long list, each showing
what it does as it is used."""

from __future__ import annotations

import demo_release
import tavo

# Rows of the list: enough that only the ones on screen exist as widgets.
LIST_ROWS = 300


def build(page: tavo.Page) -> tavo.Control:
    greeting = tavo.Text("Hello!", size=18)
    level_text = tavo.Text("Volume 5 of 10")

    def greet(event: tavo.ControlEvent) -> None:
        greeting.value = f"Hello, {event.control.value.strip() or 'you'}!"
        page.update()

    def show_level(event: tavo.ControlEvent) -> None:
        level_text.value = f"Volume {round(event.control.value)} of 10"
        page.update()

    rows = tavo.ListView(
        [
            tavo.Row([tavo.Icon("emblem-documents-symbolic"), tavo.Text(f"Item {index + 1} of {LIST_ROWS}")])
            for index in range(LIST_ROWS)
        ],
        spacing=2,
        height=150,
        width=300,
    )
    return tavo.Column(
        [
            tavo.Text("Controls", size=28, weight=tavo.FontWeight.BOLD, color=demo_release.ACCENT),
            tavo.TextField(label="Your name", hint_text="Type here", on_change=greet, width=300),
            greeting,
            tavo.Row([tavo.Checkbox("Remember me", value=True), tavo.Switch("Notifications", value=True)]),
            tavo.Dropdown(
                [tavo.DropdownOption("light", "Light theme"), tavo.DropdownOption("dark", "Dark theme")],
                value="light",
                label="Theme",
                width=300,
            ),
            tavo.Slider(min=0, max=10, divisions=10, value=5, on_change=show_level, width=300),
            level_text,
            tavo.Divider(width=300),
            rows,
        ],
        spacing=12,
    )
