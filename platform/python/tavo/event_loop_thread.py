"""The asyncio event loop that runs every page handler, on a thread of its own."""

from __future__ import annotations

import asyncio
import concurrent.futures
import threading
from typing import Any, Callable, Coroutine

# How long the tasks still running at shutdown get to finish after being cancelled.
_CANCEL_GRACE_SECONDS = 2.0


class EventLoopThread:
    def __init__(self, name: str = "tavo-event-loop") -> None:
        self._name = name
        self.loop = asyncio.new_event_loop()
        # Runs `asyncio.to_thread` work; not waited for at shutdown, so a long download
        # cannot hold the program open.
        self._executor = concurrent.futures.ThreadPoolExecutor(thread_name_prefix=f"{name}-worker")
        self.loop.set_default_executor(self._executor)
        self._thread: threading.Thread | None = None
        self.thread_id: int | None = None

    def start(self) -> None:
        started = threading.Event()

        def run() -> None:
            asyncio.set_event_loop(self.loop)
            self.thread_id = threading.get_ident()
            self.loop.call_soon(started.set)
            self.loop.run_forever()
            self._finish()

        # A daemon: should the owner never call stop(), the process can still end.
        self._thread = threading.Thread(target=run, name=self._name, daemon=True)
        self._thread.start()
        started.wait()

    def run(self, coroutine_function: Callable[..., Coroutine], *args: Any) -> Any:
        """Runs a coroutine on the loop and waits for its result from another thread."""
        return asyncio.run_coroutine_threadsafe(coroutine_function(*args), self.loop).result()

    def stop(self) -> None:
        if self._thread is None:
            return
        if self.loop.is_running():
            self.loop.call_soon_threadsafe(self.loop.stop)
        self._thread.join()
        self._thread = None

    def _finish(self) -> None:
        pending = [task for task in asyncio.all_tasks(self.loop) if not task.done()]
        for task in pending:
            task.cancel()
        if pending:
            self.loop.run_until_complete(asyncio.wait(pending, timeout=_CANCEL_GRACE_SECONDS))
        self._executor.shutdown(wait=False, cancel_futures=True)
        self.loop.close()
