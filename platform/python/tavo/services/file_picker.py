"""Choosing files and folders in the desktop's file chooser."""

from __future__ import annotations

from typing import Any

from ..property_values import check_bool, check_text
from .service import Service


def _extensions(method: str, allowed_extensions: Any) -> list[str] | None:
    if allowed_extensions is None:
        return None
    if isinstance(allowed_extensions, str) or not isinstance(allowed_extensions, (list, tuple)):
        raise TypeError(f"FilePicker.{method} allowed_extensions must be a list of extensions such as ['txt']")
    for extension in allowed_extensions:
        check_text(f"FilePicker.{method} allowed_extensions item", extension)
        bare = extension[1:] if extension.startswith(".") else extension
        if not bare or any(character in bare for character in "/*?[]\0"):
            raise ValueError(f"FilePicker.{method} allowed_extensions holds {extension!r}, not an extension such as 'txt'")
    return list(allowed_extensions)


def _title(method: str, dialog_title: Any) -> str | None:
    return None if dialog_title is None else check_text(f"FilePicker.{method} dialog_title", dialog_title)


class FilePicker(Service):
    """The chooser is modal over the app's window and waits for the user as long
    as the user takes. Each call answers None when the user cancels."""

    async def pick_files(
        self, *, dialog_title: str | None = None, allowed_extensions: list[str] | None = None,
        allow_multiple: bool = False
    ) -> list[str] | None:
        """The chosen files' paths (one unless `allow_multiple`)."""
        args = {
            "dialogTitle": _title("pick_files", dialog_title),
            "allowedExtensions": _extensions("pick_files", allowed_extensions),
            "allowMultiple": check_bool("FilePicker.pick_files allow_multiple", allow_multiple),
        }
        return await self._call("pick_files", args, waits_for_user=True)

    async def save_file(
        self, *, dialog_title: str | None = None, file_name: str | None = None,
        allowed_extensions: list[str] | None = None
    ) -> str | None:
        """Where the user wants the file saved (the chooser asks before it names an
        existing file); the file is not written."""
        if file_name is not None:
            check_text("FilePicker.save_file file_name", file_name)
            if "/" in file_name:
                raise ValueError(f"FilePicker.save_file file_name must be a name without a folder, got {file_name!r}")
        args = {
            "dialogTitle": _title("save_file", dialog_title),
            "fileName": file_name,
            "allowedExtensions": _extensions("save_file", allowed_extensions),
        }
        return await self._call("save_file", args, waits_for_user=True)

    async def get_directory_path(self, *, dialog_title: str | None = None) -> str | None:
        return await self._call(
            "get_directory_path", {"dialogTitle": _title("get_directory_path", dialog_title)}, waits_for_user=True
        )
