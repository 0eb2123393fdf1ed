"""The test mode's request handler: the service's own, plus a record of
every request and the faults tests queue, applied while answering."""

from __future__ import annotations

import os
import socket
from dataclasses import dataclass
from email.message import Message
from typing import TYPE_CHECKING
from urllib.parse import parse_qs

from ..body import Body
from ..handler import JSON_TYPE, Response, UpdateRequestHandler, error_response, request_kind
from ..ranges import file_answer, parse_ranges
from .faults import Fault

if TYPE_CHECKING:
    from .service import TestingServer

# The header of a TLS 1.2/1.3 application-data record announcing 16 KiB,
# and the part of its payload sent before a torn record's connection ends.
_TORN_RECORD = bytes([23, 3, 3, 0x40, 0x00]) + bytes(100)


@dataclass(frozen=True)
class RequestRecord:
    """What the service received, as tests inspect it."""

    method: str
    # The path as sent (still percent-encoded), without the query.
    path: str
    query: dict[str, list[str]]
    # Case-insensitive: record.headers["user-agent"], "Accept" in record.headers.
    headers: Message
    # "check", "bundle", "health" or "other".
    kind: str


class TestingRequestHandler(UpdateRequestHandler):
    server: "TestingServer"

    def parse_request(self) -> bool:
        if not super().parse_request():
            return False
        path, _, raw_query = self.path.partition("?")
        try:
            query = parse_qs(raw_query, keep_blank_values=True, errors="strict")
        except UnicodeDecodeError:
            query = {}
        self.server.record(RequestRecord(self.command, path, query, self.headers, request_kind(path)))
        return True

    def _answer(self, response: Response) -> None:
        path = self.path.partition("?")[0]
        fault = self.server.faults.take(request_kind(path), path)
        if fault is None:
            super()._answer(response)
        else:
            if fault.status is not None:
                self._sent_status = fault.status
            self._send_spoiled(response, fault)

    def _send_spoiled(self, response: Response, fault: Fault) -> None:
        stopping = self.server.stopping
        if fault.stall_seconds and fault.stall_after is None and stopping.wait(fault.stall_seconds):
            return self._close_abruptly()
        status, content_type, body = response.status, response.content_type, response.body
        headers = response.headers
        if fault.redirect_location is not None:
            return self._redirect(fault)
        if response.whole_file is not None and response.status == 206 and (fault.whole_for_ranges or fault.ranges_shifted):
            body.close()
            if fault.whole_for_ranges:
                status, headers, body = 200, [], Body.of_file(response.whole_file)
            else:
                answer = file_answer(response.whole_file, "application/zip", self._shifted_range(os.stat(response.whole_file).st_size))
                status, content_type, body, headers = answer.status, answer.content_type, answer.body, answer.headers
        if fault.status is not None:
            body.close()
            headers = []
            status, content_type, body = fault.status, JSON_TYPE, error_response(fault.status, "injected fault").body
        if fault.body is not None:
            body.close()
            body = Body.of(fault.body)
        if fault.tamper:
            data = bytearray(body.read_all())
            if data:
                data[len(data) // 2] ^= 0xFF
            body = Body.of(bytes(data))
        if fault.padding:
            body = body.plus(b"\0" * fault.padding)
        response.body = body  # so that do_GET closes what is sent

        length = body.length
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        if not fault.omit_length:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()

        close_after = length // 2 if fault.close_after == -1 else fault.close_after
        cuts = {c for c in (close_after, fault.stall_after) if c is not None}
        sent = 0
        # Bytes since the last pause: a body of many small parts (the ranges
        # of a multipart answer) pauses once per chunk_size bytes, as a
        # link of a given rate would deliver it.
        unpaced = 0
        for chunk in body.chunks(fault.chunk_size):
            for piece in _split(chunk, sent, cuts):
                if sent in cuts and self._interrupt(sent, close_after, fault):
                    return None
                self.wfile.write(piece)
                sent += len(piece)
                self._sent_bytes = sent
            unpaced += len(chunk)
            if not fault.chunk_delay_seconds or unpaced < fault.chunk_size:
                continue
            unpaced = 0
            if sent < length and stopping.wait(fault.chunk_delay_seconds):
                return self._close_abruptly()
        if sent in cuts and self._interrupt(sent, close_after, fault):
            return None
        if fault.unannounced:
            self.wfile.write(b"\0" * fault.unannounced)
        self._close_cleanly()
        return None

    def _shifted_range(self, size: int) -> str:
        """The request's ranges, each one byte later: the wrong part of the file."""
        ranges = parse_ranges(self.headers.get("Range", ""), size) or []
        return "bytes=" + ",".join(f"{first + 1}-{min(last + 1, size - 1)}" for first, last in ranges)

    def _interrupt(self, offset: int, close_after: int | None, fault: Fault) -> bool:
        """Applies what the fault does at `offset`; True if the answer ends here."""
        if offset == fault.stall_after and fault.stall_seconds and self.server.stopping.wait(fault.stall_seconds):
            self._close_abruptly()
            return True
        if offset == close_after:
            if fault.torn_record:
                self._send_torn_record()
            self._close_abruptly()
            return True
        return False

    def _redirect(self, fault: Fault) -> None:
        self.send_response(fault.redirect_status)
        self.send_header("Location", fault.redirect_location)
        self.send_header("Content-Length", "0")
        self.send_header("Connection", "close")
        self.end_headers()
        self._close_cleanly()

    def _send_torn_record(self) -> None:
        # Written past the TLS layer, straight to the TCP connection.
        try:
            os.write(self.connection.fileno(), _TORN_RECORD)
        except OSError:
            pass  # the client may be gone already; the cut happens either way

    def _close_abruptly(self) -> None:
        # No TLS close_notify: the connection just ends, in the middle of
        # the answer.
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass  # the client may be gone already; the connection is closed either way


def _split(chunk: bytes, start: int, cuts: set[int]) -> list[bytes]:
    """`chunk` (body bytes from offset `start`) cut at the offsets in `cuts`."""
    inner = sorted(c - start for c in cuts if start < c < start + len(chunk))
    edges = [0, *inner, len(chunk)]
    return [chunk[a:b] for a, b in zip(edges, edges[1:])]
