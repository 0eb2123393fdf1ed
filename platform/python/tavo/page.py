"""The page: what one client shows, and the program's handle on it."""

from __future__ import annotations

import concurrent.futures
import contextvars
import inspect
import sys
import threading
import traceback
from typing import TYPE_CHECKING, Any, Awaitable, Callable, Protocol

from .control import Children, Control, ControlBase, ControlEvent, ControlHost, Handler, Prop
from .page_tree import PAGE_ID, PageTree
from .property_values import check_text

if TYPE_CHECKING:
    import asyncio

# The page whose handler or task is running, so that services created without a
# page (`UrlLauncher()`) reach the right client. Set only in the contexts the page
# runs its handlers and tasks in.
current_page: contextvars.ContextVar[Page] = contextvars.ContextVar("tavo_current_page")


class PageOwner(Protocol):
    """What a page needs of the session that shows it; called on the loop thread
    except `ended` and `loop_thread_id`, which any thread may read."""

    @property
    def ended(self) -> bool: ...

    @property
    def loop_thread_id(self) -> int | None: ...

    async def invoke_method(
        self, control_id: int, method: str, args: dict[str, Any], *, waits_for_user: bool = False
    ) -> Any:
        """Calls a method of a control in the client and returns its answer;
        `waits_for_user`: no time limit, the answer comes when the user gives it."""

    def send_patch(self, changed: list[bytes], removed: list[int], edits: list[bytes]) -> None: ...

    def exit_requested(self, code: Any) -> None:
        """A handler or task raised SystemExit(code)."""


class Page(ControlBase):
    """One client's page. Its handlers and tasks run on the application's event loop;
    `update`, `add`, `show_dialog` and `run_task` may be called from any thread."""

    type_name = "Page"
    always_handled = ("close", "resize")
    title = Prop(None, check_text)
    controls = Children()
    dialogs = Children()
    on_close = Handler()
    on_resize = Handler()
    # The desktop's changes (tavo.Connectivity, tavo.Screens).
    on_connectivity_change = Handler()
    on_screen_change = Handler()

    def __init__(
        self,
        session: PageOwner,
        loop: asyncio.AbstractEventLoop,
        *,
        platform: str | None,
        theme: str,
        width: float | None,
        height: float | None,
    ) -> None:
        super().__init__()
        # Sends patches and method calls to the client; owns the page's lifetime.
        self._session = session
        # The loop every handler, task and tree walk of this page runs on.
        self._loop = loop
        # What the client said about itself when it registered, and its window size since.
        self._platform = platform
        self._theme = theme
        self._width = width
        self._height = height
        # Only touched on the loop thread.
        self._tree = PageTree()
        # Tasks started by run_task and handlers; cancelled when the session ends.
        self._tasks: set[asyncio.Task] = set()
        # True while a flush posted from another thread has not started yet; see update().
        self._flush_posted = False
        self._base_context = contextvars.copy_context()
        self._base_context.run(current_page.set, self)

    @property
    def platform(self) -> str | None:
        return self._platform

    @property
    def theme(self) -> str:
        return self._theme

    @property
    def width(self) -> float | None:
        return self._width

    @property
    def height(self) -> float | None:
        return self._height

    @property
    def ended(self) -> bool:
        return self._session.ended

    def add(self, *controls: Control) -> None:
        for control in controls:
            if not isinstance(control, Control):
                raise TypeError(f"page.add() takes controls, got {type(control).__name__}")
        self.controls.extend(controls)
        self.update()

    def show_dialog(self, dialog: Control) -> None:
        if not (isinstance(dialog, Control) and dialog.shown_as_dialog):
            raise TypeError(f"page.show_dialog() takes an AlertDialog or a SnackBar, got {type(dialog).__name__}")
        dialog.open = True
        if not any(shown is dialog for shown in self.dialogs):
            self.dialogs.append(dialog)
        self.update()

    def close_dialog(self, dialog: Control) -> None:
        dialog.open = False
        self.dialogs[:] = [shown for shown in self.dialogs if shown is not dialog]
        self.update()

    def update(self) -> None:
        """Sends what changed on the page since the last update."""
        if self._session.ended:
            # Workers may still report progress after the client went away; there is
            # nobody left to draw it.
            return
        if self._on_loop_thread():
            self.flush()
            return
        # Many updates from a worker thread share one flush. The flag is cleared when
        # the flush starts, before it reads the tree, so a change made before a skipped
        # post is always seen by the flush that is still to come.
        if self._flush_posted:
            return
        self._flush_posted = True
        try:
            self._loop.call_soon_threadsafe(self._posted_flush)
        except RuntimeError:
            # The loop has closed: the application is shutting down and the session with it.
            self._flush_posted = False

    def run_task(self, coroutine_function: Callable[..., Awaitable], *args: Any) -> concurrent.futures.Future:
        """Starts `coroutine_function(*args)` on the page's loop; callable from any thread."""
        if not inspect.iscoroutinefunction(coroutine_function):
            raise TypeError(f"page.run_task() needs a coroutine function (async def), got {coroutine_function!r}")
        result: concurrent.futures.Future = concurrent.futures.Future()
        if self._session.ended:
            result.cancel()
            return result

        def start() -> None:
            if self._session.ended:
                result.cancel()
                return
            if result.cancelled():
                return
            try:
                coroutine = coroutine_function(*args)
            except Exception as error:
                result.set_exception(error)
                return
            self._start_task(coroutine, result, f"task {coroutine_function.__qualname__}")

        if self._on_loop_thread():
            start()
        else:
            self._loop.call_soon_threadsafe(start)
        return result

    async def invoke_method(
        self, control: ControlBase, method: str, args: dict[str, Any], *, waits_for_user: bool = False
    ) -> Any:
        control_id = self._tree.id_of(control)
        if control_id is None:
            raise RuntimeError(f"{control!r} is not on the page the client knows; add it and update the page first")
        return await self._session.invoke_method(control_id, method, args, waits_for_user=waits_for_user)

    # Called by the session, on the loop thread.

    def flush(self) -> None:
        changed, removed, edits = self._tree.changes(self)
        if changed or removed or edits:
            self._session.send_patch(changed, removed, edits)

    def call_handler(
        self, handler: Callable, argument: Any, description: str, on_failure: Callable[[str], None] | None = None
    ) -> None:
        """Runs a handler of the program the way every handler runs: in the page's
        context, a returned awaitable continuing as a task, failures reported (and
        their traceback handed to `on_failure`, when given)."""
        context = self._base_context.copy()
        try:
            outcome = context.run(handler, argument)
        except SystemExit as exit_request:
            self._session.exit_requested(exit_request.code)
            return
        except Exception:
            report = _report_failure(description)
            if on_failure is not None:
                on_failure(report)
            return
        if inspect.isawaitable(outcome):
            self._start_task(outcome, None, description, context, on_failure)

    def show_failure(self, view: Control) -> None:
        """Puts `view` in place of what the page showed: a page whose function
        raised would otherwise stay empty, its reason only on standard error."""
        self.dialogs.clear()
        self.controls[:] = [view]
        try:
            self.update()
        except Exception:
            # What the program left on the page cannot be sent either; standard error has it.
            _report_failure("showing the failure on the page")

    def dispatch_event(self, control_id: int, name: str, data: Any) -> None:
        target = self._tree.control(control_id)
        if target is None:
            # The event crossed a patch that took the control away.
            return
        event = ControlEvent(control=target, name=name, data=data, page=self)
        target.client_event(name, data, self)
        handler = target.handler_for(name)
        if handler is not None:
            label = "page" if control_id == PAGE_ID else f"{type(target).__name__} #{control_id}"
            self.call_handler(handler, event, f"the on_{name} handler of {label}")

    def client_changed(self, control: ControlBase, name: str) -> None:
        self._tree.note_client_change(control, name)

    def end(self) -> None:
        """The session ended: its work stops at the next await."""
        for task in list(self._tasks):
            task.cancel()

    def client_event(self, name: str, data: Any, page: ControlHost) -> None:
        if name == "resize" and isinstance(data, dict):
            width, height = data.get("width"), data.get("height")
            if isinstance(width, (int, float)) and not isinstance(width, bool):
                self._width = width
            if isinstance(height, (int, float)) and not isinstance(height, bool):
                self._height = height

    def _on_loop_thread(self) -> bool:
        return threading.get_ident() == self._session.loop_thread_id

    def _posted_flush(self) -> None:
        self._flush_posted = False
        if self._session.ended:
            return
        try:
            self.flush()
        except Exception:
            # Nobody waits for an update posted from a worker thread; say why it failed.
            _report_failure("page.update() called from a worker thread")

    def _start_task(
        self,
        awaitable: Awaitable,
        result: concurrent.futures.Future | None,
        description: str,
        context: contextvars.Context | None = None,
        on_failure: Callable[[str], None] | None = None,
    ) -> None:
        task = self._loop.create_task(
            self._guarded(awaitable, description, on_failure), context=context or self._base_context.copy()
        )
        self._tasks.add(task)

        def finished(done: asyncio.Task) -> None:
            self._tasks.discard(done)
            if result is None:
                if not done.cancelled():
                    done.exception()  # reported by _guarded already; marks it retrieved
                return
            try:
                if done.cancelled():
                    result.cancel()
                elif done.exception() is not None:
                    result.set_exception(done.exception())
                else:
                    result.set_result(done.result())
            except concurrent.futures.InvalidStateError:
                # The caller cancelled its future from another thread meanwhile; it wants no outcome.
                pass

        task.add_done_callback(finished)

    async def _guarded(
        self, awaitable: Awaitable, description: str, on_failure: Callable[[str], None] | None = None
    ) -> Any:
        try:
            return await awaitable
        except SystemExit as exit_request:
            # Left alone it would stop the event loop itself; the application ends in order instead.
            self._session.exit_requested(exit_request.code)
            return None
        except Exception:
            report = _report_failure(description)
            if on_failure is not None:
                on_failure(report)
            raise


def _report_failure(description: str) -> str:
    """Prints the exception being handled to standard error; returns the traceback."""
    report = traceback.format_exc()
    print(f"tavo: {description} failed:", file=sys.stderr)
    print(report, end="", file=sys.stderr)
    return report
