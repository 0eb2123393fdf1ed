"""Packaged mode: packets travel over the host's in-process bridge ports."""

from __future__ import annotations

import asyncio
import sys
from types import ModuleType
from typing import Any

from .connection import AcceptConnection, Connection, ConnectionListener, Transport


class KestBridgeTransport(Transport):
    """One connection over the protocol port. When the bridge announces a new UI
    session (the host reused this process), the handler moves to the new port and
    the client there registers over the same connection."""

    def __init__(self, bridge: ModuleType | Any, port: int) -> None:
        # The `kest_bridge` module, or a stand-in with the same functions.
        self._bridge = bridge
        # The protocol port packets go to and come from; changes on a session announcement.
        self.port = port
        self._loop: asyncio.AbstractEventLoop | None = None
        self._listener: ConnectionListener | None = None

    async def start(self, loop: asyncio.AbstractEventLoop, accept: AcceptConnection) -> None:
        self._loop = loop
        self._listener = accept(_BridgeConnection(self))
        self._bridge.set_port_handler(self.port, self._packet_arrived)
        add_restart_handler = getattr(self._bridge, "add_session_restart_handler", None)
        if add_restart_handler is not None:
            add_restart_handler(self._session_announced)

    async def stop(self) -> None:
        self._bridge.remove_port_handler(self.port)
        listener, self._listener = self._listener, None
        if listener is not None:
            listener.connection_lost()

    def send(self, packet: bytes) -> None:
        if not self._bridge.send_bytes(self.port, packet):
            raise ConnectionError(f"the bridge took no packet for port {self.port}; the UI side has closed it")

    # On the bridge's delivery thread.

    def _packet_arrived(self, data: bytes) -> None:
        self._post(self._deliver, bytes(data))

    def _session_announced(self, port_map: dict) -> None:
        port = port_map.get("protocol") if isinstance(port_map, dict) else None
        if isinstance(port, int) and not isinstance(port, bool):
            self._post(self._move_to, port)

    def _post(self, callback: Any, argument: Any) -> None:
        try:
            self._loop.call_soon_threadsafe(callback, argument)
        except RuntimeError:
            # The event loop has closed: the program is ending and nothing will read it.
            pass

    # On the event loop thread.

    def _deliver(self, packet: bytes) -> None:
        if self._listener is not None:
            self._listener.packet_received(packet)

    def _move_to(self, port: int) -> None:
        if self._listener is None or port == self.port:
            return
        print(f"tavo: the UI side restarted; moving from bridge port {self.port} to {port}", file=sys.stderr)
        self._bridge.remove_port_handler(self.port)
        self.port = port
        self._bridge.set_port_handler(port, self._packet_arrived)


class _BridgeConnection(Connection):
    def __init__(self, transport: KestBridgeTransport) -> None:
        self._transport = transport

    def send(self, packet: bytes) -> None:
        self._transport.send(packet)

    def close(self) -> None:
        """The bridge port belongs to the UI side; there is nothing of ours to close."""
