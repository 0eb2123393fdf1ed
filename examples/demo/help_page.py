"""The demo's help: pages from the app's own assets, shown in a WebView.

Links between the help pages work; a link out to the web is refused by
`prevent_links`, so the help stays inside the app."""

from __future__ import annotations

import os
from pathlib import Path

import tavo

# Navigation to any of these is refused: the help never leaves the app.
OUTSIDE = ["http://", "https://"]


def help_folder() -> Path:
    """assets/help of the packaged app, or beside this file when run by hand."""
    assets = os.environ.get("TAVO_ASSETS_DIR")
    folder = Path(assets) if assets else Path(__file__).with_name("assets")
    return folder / "help"


def add_to(page: tavo.Page) -> None:
    # The help pages carry their own headings; the page adds no text of its
    # own below the counter.
    page.add(
        tavo.Container(
            content=tavo.WebView(
                (help_folder() / "index.html").as_uri(),
                prevent_links=OUTSIDE,
                bgcolor="#ffffff",
                width=640,
                height=200,
            ),
            padding=16,
        )
    )
