"""The app's id, name and version as a package carries them."""

from __future__ import annotations

import re

from .errors import UsageError

# Lower case so that one id names the Debian package, the desktop entry, the
# launcher and the app's folders alike; the host accepts a wider set.
_ID = re.compile(r"[a-z0-9](?:[a-z0-9-]*[a-z0-9])?(?:\.[a-z0-9](?:[a-z0-9-]*[a-z0-9])?)*")
_MAXIMUM_ID_LENGTH = 100


def checked_id(app_id: str) -> str:
    if not 2 <= len(app_id) <= _MAXIMUM_ID_LENGTH or not _ID.fullmatch(app_id):
        raise UsageError(
            f"the app id {app_id!r} is not valid: lower-case letters, digits, '-' and '.'"
            " between parts, like org.example.notes"
        )
    return app_id


def id_from_folder_name(name: str) -> str:
    """A default id: the folder's name lower-cased, other characters as "-"."""
    return re.sub(r"-*\.-*", ".", re.sub(r"[^a-z0-9.]+", "-", name.lower())).strip("-.")


def checked_name(name: str) -> str:
    if not name.strip() or any(ord(c) < 0x20 or c == "\x7f" for c in name):
        raise UsageError(f"the app name {name!r} must be one line of text")
    return name.strip()


def debian_version(version: str) -> str:
    """The version as Debian orders it: "v" prefixes dropped, a pre-release
    label after "~" so that 1.0.0-beta sorts before 1.0.0."""
    core, plus, build = version.lstrip("v").partition("+")
    # A "-" would start a Debian revision.
    return core.replace("-", "~") + (plus + build.replace("-", ".") if plus else "")
