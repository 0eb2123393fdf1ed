"""The program's entry point: `tavo.app(main)`."""

from __future__ import annotations

import os
from typing import Any, Callable, Mapping

from .alignment import FontWeight
from .application import Application
from .control import Control
from .controls.column import Column
from .controls.text import Text
from .page import Page
from .transports.connection import Transport
from .transports.kest_bridge_transport import KestBridgeTransport
from .transports.socket_server import SocketServerTransport


def app(main: Callable[[Page], Any]) -> None:
    """Shows `main`'s page in the client and blocks until the program ends.

    Inside the host (packaged mode) the client is reached over the bridge; a
    program started by hand (developer mode) serves it on a local socket.
    """
    Application(main, default_transport(os.environ), failure_view=failure_report).run()


def failure_report(report: str) -> Control:
    """What a page shows when its function raised: the traceback, which the
    program also prints."""
    return Column(
        [
            Text("Error building the page", size=20, weight=FontWeight.BOLD, color="#b00020"),
            Text(report, size=12),
        ],
        spacing=12,
    )


def default_transport(environment: Mapping[str, str]) -> Transport:
    bridge_port = environment.get("TAVO_KEST_BRIDGE_PORT")
    if bridge_port is not None:
        try:
            port = int(bridge_port)
        except ValueError:
            raise ValueError(f"TAVO_KEST_BRIDGE_PORT must be a port number, got {bridge_port!r}") from None
        try:
            import kest_bridge
        except ImportError:
            raise RuntimeError(
                "TAVO_KEST_BRIDGE_PORT is set but the kest_bridge module is missing: "
                "the program runs outside the host that set it"
            ) from None
        return KestBridgeTransport(kest_bridge, port)
    dev_port = environment.get("TAVO_DEV_PORT", "0")
    try:
        port = int(dev_port)
    except ValueError:
        raise ValueError(f"TAVO_DEV_PORT must be a port number, got {dev_port!r}") from None
    if not 0 <= port <= 65535:
        raise ValueError(f"TAVO_DEV_PORT must be a port number, got {dev_port!r}")
    return SocketServerTransport(port=port, address_file=environment.get("TAVO_DEV_ADDRESS_FILE") or None)
