"""What the machine says about itself."""

from __future__ import annotations

from dataclasses import dataclass

from .service import Service


@dataclass(frozen=True)
class DeviceInfo:
    platform: str
    # From the system's os-release: "Debian GNU/Linux", "12", "Debian GNU/Linux 12
    # (bookworm)"; None where it says nothing.
    os_name: str | None
    os_version: str | None
    os_pretty_name: str | None
    kernel_version: str | None
    machine: str | None
    host_name: str
    # The messages' locale, "de_DE.UTF-8" or "C".
    locale: str
    # The user's languages, most wanted first.
    languages: list[str]


class DeviceInformation(Service):
    """`await tavo.DeviceInformation().get()`."""

    async def get(self) -> DeviceInfo:
        data = await self._call("device_info")
        if not isinstance(data, dict):
            raise TypeError(f"the client described the device as {data!r}")
        return DeviceInfo(
            platform=data.get("platform"),
            os_name=data.get("osName"),
            os_version=data.get("osVersion"),
            os_pretty_name=data.get("osPrettyName"),
            kernel_version=data.get("kernelVersion"),
            machine=data.get("machine"),
            host_name=data.get("hostName"),
            locale=data.get("locale"),
            languages=list(data.get("languages") or []),
        )
