"""Runs the program's `main` for every client that registers, until the program ends."""

from __future__ import annotations

import asyncio
import threading
from typing import Any, Callable

from .client_connection import ClientConnection
from .control import Control
from .event_loop_thread import EventLoopThread
from .page import Page
from .session import Session
from .transports.connection import Connection, Transport

# Seconds a method call waits for the client's answer.
DEFAULT_METHOD_TIMEOUT = 30.0


class Application:
    """`start()`, `wait()`, `stop()` and `run()` belong to the owning thread (never a
    handler: stopping waits for the event loop); the rest runs on the event loop thread.

    It ends when the client closes its page (and no other page is open) or when a
    handler raises SystemExit; `run()` then raises that SystemExit again.
    """

    def __init__(
        self,
        main: Callable[[Page], Any],
        transport: Transport,
        *,
        method_timeout: float = DEFAULT_METHOD_TIMEOUT,
        failure_view: Callable[[str], Control] | None = None,
    ) -> None:
        if not callable(main):
            raise TypeError(f"the program's main must be callable, got {type(main).__name__}")
        if not method_timeout > 0:
            raise ValueError(f"method_timeout must be positive, got {method_timeout!r}")
        self.main = main
        self.method_timeout = method_timeout
        # Builds what a page shows when its function raised (from the traceback).
        self.failure_view = failure_view
        self._transport = transport
        self._loop_thread = EventLoopThread()
        # Open connections; touched on the loop thread only.
        self._connections: list[ClientConnection] = []
        # Set from the loop thread when the program should end; the owner waits on it.
        self._stop_requested = threading.Event()
        # The first SystemExit a handler raised, raised again by run() once all has ended.
        self._exit_request: SystemExit | None = None
        self._running = False

    @property
    def loop(self) -> asyncio.AbstractEventLoop:
        return self._loop_thread.loop

    @property
    def loop_thread_id(self) -> int | None:
        return self._loop_thread.thread_id

    def start(self) -> None:
        self._loop_thread.start()
        try:
            self._loop_thread.run(self._transport.start, self.loop, self._accept)
        except BaseException:
            self._loop_thread.stop()
            raise
        self._running = True

    def wait(self, timeout: float | None = None) -> bool:
        """Blocks until the program should end (True) or the timeout passes (False)."""
        return self._stop_requested.wait(timeout)

    def stop(self) -> None:
        """Ends every session (telling the clients) and the event loop; idempotent."""
        if not self._running:
            return
        self._running = False
        self._loop_thread.run(self._shut_down)
        self._loop_thread.stop()

    def run(self) -> None:
        self.start()
        try:
            self.wait()
        finally:
            self.stop()
        if self._exit_request is not None:
            raise SystemExit(self._exit_request.code)

    # On the event loop thread.

    def request_exit(self, code: Any) -> None:
        if self._exit_request is None:
            self._exit_request = SystemExit(code)
        self._stop_requested.set()

    def page_closed(self, session: Session) -> None:
        for connection in self._connections:
            if connection.session is session:
                connection.end("The page was closed.")
        if not any(connection.session is not None for connection in self._connections):
            self._stop_requested.set()

    def connection_closed(self, connection: ClientConnection) -> None:
        if connection in self._connections:
            self._connections.remove(connection)

    def _accept(self, connection: Connection) -> ClientConnection:
        client = ClientConnection(self, connection)
        self._connections.append(client)
        return client

    async def _shut_down(self) -> None:
        for connection in list(self._connections):
            connection.end("The program has ended.")
        await self._transport.stop()
