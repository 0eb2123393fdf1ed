"""Method calls sent to the client that wait for their answer."""

from __future__ import annotations

import asyncio
from typing import Any

from .errors import InvokeMethodError


class MethodCalls:
    """Call ids and the futures waiting on them; used on the event loop thread only."""

    def __init__(self) -> None:
        self._next_call_id = 1
        self._waiting: dict[int, asyncio.Future] = {}

    def open(self) -> tuple[int, asyncio.Future]:
        call_id = self._next_call_id
        self._next_call_id += 1
        future = asyncio.get_running_loop().create_future()
        self._waiting[call_id] = future
        return call_id, future

    def forget(self, call_id: int) -> None:
        self._waiting.pop(call_id, None)

    def answer(self, call_id: int, result: Any, error: str | None) -> None:
        future = self._waiting.pop(call_id, None)
        if future is None or future.done():
            # The caller timed out or the session moved on; the late answer has no one to go to.
            return
        if error is not None:
            future.set_exception(InvokeMethodError(error))
        else:
            future.set_result(result)

    def fail_all(self, error: BaseException) -> None:
        waiting, self._waiting = self._waiting, {}
        for future in waiting.values():
            if not future.done():
                future.set_exception(error)
