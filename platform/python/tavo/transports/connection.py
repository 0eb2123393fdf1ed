"""The small interface between a transport and the rest of the package."""

from __future__ import annotations

import asyncio
import sys
from abc import ABC, abstractmethod
from typing import Callable


class Connection(ABC):
    """One client's link. Used on the event loop thread only."""

    @abstractmethod
    def send(self, packet: bytes) -> None:
        """Sends one packet; raises when the link cannot take it."""

    @abstractmethod
    def close(self) -> None:
        """Ends the link; idempotent."""


def send_or_report(connection: Connection, packet: bytes) -> None:
    """Sends a packet whose loss nobody can act on; a failure is only reported."""
    try:
        connection.send(packet)
    except Exception as error:  # noqa: BLE001 - each transport fails in its own way
        print(f"tavo: could not send a packet to the client: {error}", file=sys.stderr)


class ConnectionListener(ABC):
    """What a transport tells about one connection, always on the event loop thread."""

    @abstractmethod
    def packet_received(self, packet: bytes) -> None: ...

    @abstractmethod
    def packet_rejected(self, reason: str) -> None:
        """The transport could not make a packet of what arrived (bad framing)."""

    @abstractmethod
    def connection_lost(self) -> None: ...


# Called by a transport for each new connection; returns who hears about it.
AcceptConnection = Callable[[Connection], ConnectionListener]


class Transport(ABC):
    @abstractmethod
    async def start(self, loop: asyncio.AbstractEventLoop, accept: AcceptConnection) -> None:
        """Starts taking connections; runs on the event loop."""

    @abstractmethod
    async def stop(self) -> None:
        """Stops taking connections and closes the open ones; runs on the event loop."""
