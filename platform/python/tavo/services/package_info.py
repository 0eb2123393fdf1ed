"""What the app's package says about the app."""

from __future__ import annotations

from dataclasses import dataclass

from .service import Service


@dataclass(frozen=True)
class PackageInfo:
    # The id the app's folders are named after.
    app_id: str
    # As packaged by the makers' tool; None in a package it did not make.
    name: str | None
    version: str | None


class PackageInformation(Service):
    """`await tavo.PackageInformation().get()`. The version is the package's as
    installed; a hot update's version is the updater's to tell. In developer mode
    there is no package, and the call says so."""

    async def get(self) -> PackageInfo:
        data = await self._call("package_info")
        if not isinstance(data, dict) or not isinstance(data.get("appId"), str):
            raise TypeError(f"the client described the package as {data!r}")
        return PackageInfo(app_id=data["appId"], name=data.get("name"), version=data.get("version"))
