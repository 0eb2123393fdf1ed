"""One reading of the main window through the test probe."""

from __future__ import annotations

from typing import Iterator


class Screen:
    """One reading of the main window: its state and its visible widgets, depth first.

    Every node carries its place in window coordinates, the opacity it is drawn
    with (its own times its ancestors') and whether a click there can reach it
    (it and all its ancestors can be targeted)."""

    def __init__(self, window: dict | None) -> None:
        self.window = window or {}
        self.nodes: list[dict] = list(self._flatten(self.window.get("root"), 1.0, True))

    @staticmethod
    def _flatten(node: dict | None, opacity: float, targetable: bool) -> Iterator[dict]:
        if node is None:
            return
        opacity *= node.get("opacity", 1.0)
        targetable = targetable and node.get("can_target", True)
        yield {**node, "drawn_opacity": opacity, "targetable": targetable}
        for child in node.get("children", []):
            yield from Screen._flatten(child, opacity, targetable)

    @property
    def visible(self) -> bool:
        """On screen and laid out: a window GTK has mapped but not sized yet shows nothing."""
        return bool(self.window.get("mapped")) and self.window.get("width", 0) > 0

    def shown(self) -> list[dict]:
        """The nodes that take room on screen; a widget before its first layout has none."""
        return [node for node in self.nodes if node.get("width", 0) > 0 and node.get("height", 0) > 0]

    def texts(self) -> list[str]:
        return [node["text"] for node in self.shown() if "text" in node]

    def has(self, name: str) -> bool:
        """A widget of that name is in the tree, even one of no size (an empty view)."""
        return any(node.get("name") == name for node in self.nodes)

    def named(self, name: str) -> dict | None:
        return next((node for node in self.shown() if node.get("name") == name), None)

    def with_text(self, text: str) -> dict | None:
        return next((node for node in self.shown() if node.get("text") == text), None)

    def containing(self, fragment: str) -> dict | None:
        return next((node for node in self.shown() if fragment in node.get("text", "")), None)
