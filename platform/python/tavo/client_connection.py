"""Turns the packets of one connection into work for its current session."""

from __future__ import annotations

import sys
import traceback
from typing import Any, Callable, Protocol

from . import protocol
from .page import Page
from .session import Session, SessionOwner
from .transports.connection import Connection, ConnectionListener, send_or_report


class ConnectionOwner(SessionOwner, Protocol):
    """What a connection needs of the application, besides what its sessions need."""

    # The program's main, run for the page of every session.
    main: Callable[[Page], Any]

    def connection_closed(self, connection: ClientConnection) -> None:
        """The link is gone; the connection is no longer in use."""


class ClientConnection(ConnectionListener):
    """Lives on the event loop thread. A connection has at most one session at a time:
    a new `register` (the client reconnected over the same link) replaces it."""

    def __init__(self, application: ConnectionOwner, connection: Connection) -> None:
        self._application = application
        self._connection = connection
        self.session: Session | None = None

    def packet_received(self, packet: bytes) -> None:
        try:
            message = protocol.decode_client_message(packet)
        except protocol.ProtocolError as error:
            self.packet_rejected(str(error))
            return
        try:
            if isinstance(message, protocol.Register):
                self._register(message)
            elif self.session is None or self.session.ended:
                self.packet_rejected(f"{_kind(message)} before the client registered")
            elif isinstance(message, protocol.Event):
                self.session.event(message)
            else:
                self.session.method_result(message)
        except Exception:
            # Handlers report their own failures; this is the page failing around them
            # (say, an update with a property the client cannot take). The connection
            # and the other packets carry on.
            print(f"tavo: handling a {_kind(message)} packet failed:", file=sys.stderr)
            traceback.print_exc(file=sys.stderr)

    def packet_rejected(self, reason: str) -> None:
        text = f"Rejected packet: {reason}"
        print(f"tavo: {text}", file=sys.stderr)
        self._send(protocol.error(text))

    def connection_lost(self) -> None:
        self._end_session(None)
        self._application.connection_closed(self)

    def end(self, reason: str) -> None:
        self._end_session(reason)

    def _register(self, message: protocol.Register) -> None:
        self._end_session(None)
        if message.protocol != protocol.PROTOCOL_VERSION:
            text = protocol.version_mismatch_text(message.protocol)
            print(f"tavo: {text}", file=sys.stderr)
            self._send(protocol.register_rejected(text))
            self._send(protocol.session_end("The registration was rejected."))
            return
        self.session = Session(self._application, self._connection, message)
        self.session.start(self._application.main)

    def _end_session(self, reason: str | None) -> None:
        if self.session is not None:
            self.session.end(reason)
            self.session = None

    def _send(self, packet: bytes) -> None:
        send_or_report(self._connection, packet)


def _kind(message: protocol.ClientMessage) -> str:
    if isinstance(message, protocol.Register):
        return "register"
    return "event" if isinstance(message, protocol.Event) else "method_result"
