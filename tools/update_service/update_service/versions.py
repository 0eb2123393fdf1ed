"""Version texts as the updater compares them and as the release tool packs them.

The service decides "update_available" with the same rule the client uses,
so both sides agree on which release is newer (updater/tests/
test_version_rules.py runs one table of pairs through both). It serves, and
tavo_maker publish adds, only versions that tavo_release packs
(tests/test_versions.py runs one table of texts through both).
"""

from __future__ import annotations

import re

# tavo_release's isInstallableVersion (tools/release/release_identity.h):
# the pattern admits no "/", "\", NUL, "." or "..", so every match also
# names one version folder by the updater's rule.
_INSTALLABLE_VERSION = re.compile(r"v*[0-9]+(?:\.[0-9]+)*(?:-[A-Za-z0-9.-]+)?(?:\+[A-Za-z0-9.-]+)?")
# A version folder's name fits in one file-name component.
_LONGEST_VERSION = 255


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


def is_installable_version(value: object) -> bool:
    """Whether tavo_release would pack `value` as a release's version."""
    return isinstance(value, str) and len(value) <= _LONGEST_VERSION and _INSTALLABLE_VERSION.fullmatch(value) is not None
