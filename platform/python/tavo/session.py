"""One registration of a client: its page, its method calls and how it ends."""

from __future__ import annotations

import asyncio
from typing import Any, Callable, Protocol

from . import protocol
from .errors import SessionEndedError
from .method_calls import MethodCalls
from .control import Control
from .page import Page
from .page_tree import PAGE_ID
from .transports.connection import Connection, send_or_report


class SessionOwner(Protocol):
    """What a session needs of the application that runs it (on the loop thread)."""

    @property
    def loop(self) -> asyncio.AbstractEventLoop: ...

    @property
    def loop_thread_id(self) -> int | None: ...

    # Seconds a method call waits for the client's answer.
    method_timeout: float

    # What a page shows in place of a page whose function raised, built from
    # the traceback; None leaves such a page as the function left it.
    failure_view: Callable[[str], Control] | None

    def request_exit(self, code: Any) -> None:
        """A handler raised SystemExit(code): the program should end."""

    def page_closed(self, session: Session) -> None:
        """The client closed this session's page."""


class Session:
    """Lives on the application's event loop thread, from `register_accepted` to its end."""

    def __init__(self, application: SessionOwner, connection: Connection, registration: protocol.Register) -> None:
        # Runs the loop, ends the program and knows the other sessions.
        self._application = application
        # Where this session's packets go.
        self._connection = connection
        self._calls = MethodCalls()
        self.ended = False
        # Packets held back while the session starts (see start); None once they went.
        self._held: list[bytes] | None = None
        self.page = Page(
            self,
            application.loop,
            platform=registration.platform,
            theme=registration.theme,
            width=registration.width,
            height=registration.height,
        )

    @property
    def loop_thread_id(self) -> int | None:
        return self._application.loop_thread_id

    def start(self, main: Callable[[Page], Any]) -> None:
        # The acceptance waits for the first description of the page, and
        # both go out together: the client then draws the page in the frame
        # in which its boot screen goes, instead of an empty page first and
        # the page a frame later.
        self._held = [protocol.register_accepted()]
        try:
            # A page whose function fails shows why, not an empty window.
            failure_view = self._application.failure_view
            on_failure = None if failure_view is None else lambda report: self.page.show_failure(failure_view(report))
            self.page.call_handler(main, self.page, "main", on_failure)
        finally:
            # The client gets the page as soon as the function's synchronous
            # part has run (an async one continues as a task), even if it
            # never updates the page.
            self.page.flush()
            self._release_held()

    def event(self, message: protocol.Event) -> None:
        self.page.dispatch_event(message.control_id, message.name, message.data)
        if message.control_id == PAGE_ID and message.name == "close":
            self._application.page_closed(self)

    def method_result(self, message: protocol.MethodResult) -> None:
        self._calls.answer(message.call_id, message.result, message.error)

    async def invoke_method(
        self, control_id: int, method: str, args: dict[str, Any], *, waits_for_user: bool = False
    ) -> Any:
        if self.ended:
            raise SessionEndedError("The page's session has ended.")
        call_id, answer = self._calls.open()
        # A call that waits for the user (a file chooser) waits as long as the user does.
        timeout = None if waits_for_user else self._application.method_timeout
        try:
            try:
                packet = protocol.invoke_method(call_id, control_id, method, args)
            except (TypeError, ValueError) as error:
                raise TypeError(f"the arguments of {method} cannot be sent to the client: {error}") from None
            self._connection.send(packet)
            return await asyncio.wait_for(answer, timeout)
        except TimeoutError:
            raise TimeoutError(
                f"the client did not answer {method} of control #{control_id} within {timeout:g} s"
            ) from None
        finally:
            self._calls.forget(call_id)

    def send_patch(self, changed: list[bytes], removed: list[int], edits: list[bytes]) -> None:
        self._send(protocol.patch(changed, removed, edits))

    def exit_requested(self, code: Any) -> None:
        self._application.request_exit(code)

    def end(self, reason: str | None) -> None:
        """Ends the session; `reason` goes to the client when it is still there to read it."""
        if self.ended:
            return
        self.ended = True
        self.page.end()
        self._calls.fail_all(SessionEndedError("The page's session has ended."))
        if reason is not None:
            self._send(protocol.session_end(reason))

    def _send(self, packet: bytes) -> None:
        if self._held is not None:
            self._held.append(packet)
            # The first description of the page releases the acceptance.
            if len(self._held) > 1:
                self._release_held()
            return
        send_or_report(self._connection, packet)

    def _release_held(self) -> None:
        held, self._held = self._held, None
        for packet in held or ():
            send_or_report(self._connection, packet)
