"""What a Linux desktop reads to show the app in its menus."""

from __future__ import annotations


def _value(text: str) -> str:
    """A single-line value, with backslashes escaped as the format asks."""
    return text.replace("\\", "\\\\")


def desktop_entry(app_id: str, name: str, summary: str) -> str:
    # In a list value ";" separates items.
    keyword = _value(name).replace(";", "\\;")
    return (
        "[Desktop Entry]\n"
        "Type=Application\n"
        f"Name={_value(name)}\n"
        f"Comment={_value(summary)}\n"
        f"Keywords={keyword};\n"
        f"Exec={app_id}\n"
        f"Icon={app_id}\n"
        "Terminal=false\n"
        "Categories=Utility;\n"
    )
