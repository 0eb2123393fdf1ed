"""Version texts compared the way the updater compares them.

The service decides "update_available" with the same rule the client uses,
so both sides agree on which release is newer.
"""

from __future__ import annotations


def version_tuple(value: object) -> tuple[int, ...]:
    """Dotted integers of a version text; the empty tuple when it has none.

    Leading lowercase "v"s, "+build" metadata and a "-suffix" are ignored.
    """
    if not isinstance(value, str):
        return ()
    core = value.lstrip("v").split("+", 1)[0].split("-", 1)[0]
    try:
        return tuple(int(piece) for piece in core.split("."))
    except ValueError:
        return ()


def padded(left: tuple[int, ...], right: tuple[int, ...]) -> tuple[tuple[int, ...], tuple[int, ...]]:
    """Both tuples zero-padded to the same width, so 1.2 equals 1.2.0."""
    width = max(len(left), len(right))
    return (left + (0,) * (width - len(left)), right + (0,) * (width - len(right)))


def is_newer(left: str, right: str) -> bool:
    """Whether `left` is strictly newer than `right`; False if either is unparsable."""
    a, b = version_tuple(left), version_tuple(right)
    if not a or not b:
        return False
    a, b = padded(a, b)
    return a > b
