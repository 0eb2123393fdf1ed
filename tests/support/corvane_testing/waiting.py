"""Waiting for something another process or thread does, never without a deadline."""

from __future__ import annotations

import time
from collections.abc import Callable
from typing import TypeVar

T = TypeVar("T")


def wait_until(condition: Callable[[], T], what: str, timeout: float, *, interval: float = 0.05,
               diagnose: Callable[[], str] = lambda: "") -> T:
    """The first true value of `condition()`, asked every `interval` seconds;
    after `timeout` seconds an AssertionError naming `what`, followed by what
    `diagnose()` says about the state of things."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}\n{diagnose()}".rstrip())
        time.sleep(interval)
