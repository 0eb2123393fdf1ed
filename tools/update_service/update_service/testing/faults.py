"""Ways to spoil an answer on purpose, and the queue that hands them out.

A test queues a fault for the next matching request(s); the request handler
takes it when the request arrives and applies it while answering.
"""

from __future__ import annotations

import dataclasses
import threading
from dataclasses import dataclass

from ..handler import CHUNK_SIZE

# Which requests a queued fault applies to: "any", "check" (the update API),
# "bundle" (archive downloads), or a raw path prefix beginning with "/".
REQUEST_KINDS = ("any", "check", "bundle")

DEFAULT_CHUNK_SIZE = CHUNK_SIZE
DEFAULT_STALL_SECONDS = 30.0


@dataclass(frozen=True)
class Fault:
    """How to spoil one answer. Build it with the named constructors; two
    faults combine with `|` (the right side's settings win)."""

    name: str = "combined"
    # Answer with this status (and a short JSON error body) instead.
    status: int | None = None
    # Send these bytes as the body instead of the real one.
    body: bytes | None = None
    # Flip one byte in the middle of the body.
    tamper: bool = False
    # Filler appended to the body and counted in Content-Length.
    padding: int = 0
    # Filler sent after the body but not counted in Content-Length.
    unannounced: int = 0
    omit_length: bool = False
    # Close the connection abruptly after this many body bytes (-1: half).
    close_after: int | None = None
    # Wait this long before answering (or after `stall_after` body bytes);
    # the wait ends early when the service stops.
    stall_seconds: float = 0.0
    stall_after: int | None = None
    chunk_delay_seconds: float = 0.0
    chunk_size: int = DEFAULT_CHUNK_SIZE
    # At the cut of `close_after`, the start of a TLS record whose rest
    # never comes.
    torn_record: bool = False
    # Answer with this redirect (status, Location) instead.
    redirect_location: str | None = None
    redirect_status: int = 302
    # A range request of a bundle answered with the whole file (200).
    whole_for_ranges: bool = False
    # A range request of a bundle answered with each range one byte later.
    ranges_shifted: bool = False

    def __or__(self, other: "Fault") -> "Fault":
        defaults = Fault()
        changes = {
            f.name: getattr(other, f.name)
            for f in dataclasses.fields(Fault)
            if f.name != "name" and getattr(other, f.name) != getattr(defaults, f.name)
        }
        return dataclasses.replace(self, name=f"{self.name}+{other.name}", **changes)

    @staticmethod
    def http_status(code: int = 503) -> "Fault":
        if not 100 <= code <= 599:
            raise ValueError(f"not an HTTP status: {code}")
        return Fault("http_status", status=code)

    @staticmethod
    def invalid_json() -> "Fault":
        return Fault("invalid_json", body=b'{"update_available": tru')

    @staticmethod
    def non_utf8() -> "Fault":
        return Fault("non_utf8", body=b'{"notes": "\xff\xfe\xc3"}')

    @staticmethod
    def close_mid_body(after_bytes: int | None = None) -> "Fault":
        """End the connection before the body is complete; by default after
        half of it. No TLS close_notify is sent, but Python's TLS layer
        reports that as a plain end of stream: `read()` raises IncompleteRead,
        reads of a fixed size just come up short. (For an OSError in the
        middle of a body, stall it past the client's time-out.)"""
        return Fault("close_mid_body", close_after=-1 if after_bytes is None else _count(after_bytes))

    @staticmethod
    def cut_in_record(after_bytes: int | None = None) -> "Fault":
        """Like close_mid_body, but the connection ends inside a TLS record:
        after the body bytes before the cut, the header and the first bytes
        of a record whose rest never arrives."""
        return Fault("cut_in_record", close_after=-1 if after_bytes is None else _count(after_bytes),
                     torn_record=True)

    @staticmethod
    def redirect(location: str, status: int = 302) -> "Fault":
        """Send the client elsewhere (say, to a plain HTTP address)."""
        if status not in (301, 302, 303, 307, 308):
            raise ValueError(f"not a redirect status: {status}")
        if not isinstance(location, str) or not location:
            raise ValueError(f"expected a location, got {location!r}")
        return Fault("redirect", redirect_location=location, redirect_status=status)

    @staticmethod
    def stall(seconds: float = DEFAULT_STALL_SECONDS, after_bytes: int | None = None) -> "Fault":
        """Say nothing for `seconds`: before the status line, or after
        `after_bytes` bytes of the body."""
        return Fault("stall", stall_seconds=_seconds(seconds), stall_after=None if after_bytes is None else _count(after_bytes))

    @staticmethod
    def more_than_announced(extra: int = 1024) -> "Fault":
        """Content-Length covers the real body; `extra` more bytes follow it."""
        return Fault("more_than_announced", unannounced=_count(extra))

    @staticmethod
    def larger_than_size(extra: int = 1024) -> "Fault":
        """A body `extra` bytes longer than the real one, honestly announced."""
        return Fault("larger_than_size", padding=_count(extra))

    @staticmethod
    def substitute(data: bytes) -> "Fault":
        """Send `data` (say, another release's archive) in place of the body."""
        return Fault("substitute", body=bytes(data))

    @staticmethod
    def tampered() -> "Fault":
        return Fault("tampered", tamper=True)

    @staticmethod
    def chunk_delay(seconds: float, chunk_size: int = DEFAULT_CHUNK_SIZE) -> "Fault":
        if chunk_size < 1:
            raise ValueError("chunk_size must be at least 1")
        return Fault("chunk_delay", chunk_delay_seconds=_seconds(seconds), chunk_size=chunk_size)

    @staticmethod
    def omit_content_length() -> "Fault":
        return Fault("omit_content_length", omit_length=True)

    @staticmethod
    def ignore_ranges() -> "Fault":
        """Answer a range request of a bundle with the whole file and 200, as
        a server without range support does."""
        return Fault("ignore_ranges", whole_for_ranges=True)

    @staticmethod
    def wrong_range() -> "Fault":
        """Answer a range request of a bundle with the ranges one byte later
        than asked, honestly labelled."""
        return Fault("wrong_range", ranges_shifted=True)

    @staticmethod
    def named(name: str, **params: object) -> "Fault":
        """The fault called `name`, built from keyword parameters (used by the
        command line's control endpoint and by `inject("name")`)."""
        constructor = NAMED_FAULTS.get(name)
        if constructor is None:
            raise ValueError(f"unknown fault {name!r}; known: {', '.join(sorted(NAMED_FAULTS))}")
        try:
            return constructor(**params)
        except TypeError as exc:
            raise ValueError(f"bad parameters for fault {name!r}: {exc}") from exc


def _count(value: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int) or value < 0:
        raise ValueError(f"expected a byte count, got {value!r}")
    return value


def _seconds(value: float) -> float:
    if isinstance(value, bool) or not isinstance(value, (int, float)) or not 0 <= value < float("inf"):
        raise ValueError(f"expected a duration in seconds, got {value!r}")
    return float(value)


NAMED_FAULTS = {
    "http_status": Fault.http_status,
    "invalid_json": Fault.invalid_json,
    "non_utf8": Fault.non_utf8,
    "close_mid_body": Fault.close_mid_body,
    "cut_in_record": Fault.cut_in_record,
    "redirect": Fault.redirect,
    "stall": Fault.stall,
    "more_than_announced": Fault.more_than_announced,
    "larger_than_size": Fault.larger_than_size,
    "substitute": Fault.substitute,
    "tampered": Fault.tampered,
    "chunk_delay": Fault.chunk_delay,
    "omit_content_length": Fault.omit_content_length,
    "ignore_ranges": Fault.ignore_ranges,
    "wrong_range": Fault.wrong_range,
}


@dataclass
class _Queued:
    fault: Fault
    match: str
    # None: every matching request until the queue is cleared.
    remaining: int | None


class FaultQueue:
    """Faults waiting for requests; shared by the request threads."""

    def __init__(self) -> None:
        self._entries: list[_Queued] = []
        self._lock = threading.Lock()

    def push(self, fault: Fault, match: str = "any", times: int | None = 1) -> None:
        if not isinstance(fault, Fault):
            raise TypeError(f"expected a Fault, got {type(fault).__name__}")
        if match not in REQUEST_KINDS and not (isinstance(match, str) and match.startswith("/")):
            raise ValueError(f"match must be one of {REQUEST_KINDS} or a path prefix beginning with '/': {match!r}")
        if times is not None and (isinstance(times, bool) or not isinstance(times, int) or times < 1):
            raise ValueError(f"times must be a positive integer or None: {times!r}")
        with self._lock:
            self._entries.append(_Queued(fault, match, times))

    def take(self, kind: str, path: str) -> Fault | None:
        """The first queued fault matching a request of `kind` for `path`."""
        with self._lock:
            for index, entry in enumerate(self._entries):
                if entry.match in ("any", kind) or (entry.match.startswith("/") and path.startswith(entry.match)):
                    if entry.remaining is not None:
                        entry.remaining -= 1
                        if entry.remaining == 0:
                            del self._entries[index]
                    return entry.fault
        return None

    def clear(self) -> None:
        with self._lock:
            self._entries.clear()

    def pending(self) -> int:
        with self._lock:
            return len(self._entries)
