"""Named values of layout properties. Each property also accepts the plain text value."""

from enum import StrEnum


class MainAxisAlignment(StrEnum):
    """Where a Column or Row puts its children along its own direction."""

    START = "start"
    CENTER = "center"
    END = "end"
    SPACE_BETWEEN = "space_between"
    SPACE_AROUND = "space_around"
    SPACE_EVENLY = "space_evenly"


class CrossAxisAlignment(StrEnum):
    """Where a Column or Row puts its children across its direction."""

    START = "start"
    CENTER = "center"
    END = "end"
    STRETCH = "stretch"


class Alignment(StrEnum):
    """Where a Container puts its content."""

    TOP_LEFT = "top_left"
    TOP_CENTER = "top_center"
    TOP_RIGHT = "top_right"
    CENTER_LEFT = "center_left"
    CENTER = "center"
    CENTER_RIGHT = "center_right"
    BOTTOM_LEFT = "bottom_left"
    BOTTOM_CENTER = "bottom_center"
    BOTTOM_RIGHT = "bottom_right"


class FontWeight(StrEnum):
    NORMAL = "normal"
    BOLD = "bold"
