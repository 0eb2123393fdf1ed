"""One HTTPS request: route it, answer it, and spoil the answer if a test
queued a fault for it."""

from __future__ import annotations

import json
import os
import re
import socket
import ssl
import time
from dataclasses import dataclass
from email.message import Message
from http.server import BaseHTTPRequestHandler
from typing import TYPE_CHECKING
from urllib.parse import parse_qs, quote, unquote

from .body import Body
from .faults import Fault
from .releases import BUNDLE_FILE, CatalogueError, InvalidName, Release, UnknownName, folder_name
from .versions import is_newer, version_tuple

if TYPE_CHECKING:
    from .service import HttpsServer

_INTEGER = re.compile(r"-?[0-9]+")
_NO_FAULT = Fault("none")
_JSON = "application/json; charset=utf-8"
# The header of a TLS 1.2/1.3 application-data record announcing 16 KiB,
# and the part of its payload sent before a torn record's connection ends.
_TORN_RECORD = bytes([23, 3, 3, 0x40, 0x00]) + bytes(100)
HEALTH_PATH = "/health"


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


@dataclass
class Response:
    status: int
    content_type: str
    body: Body


class BadRequest(ValueError):
    pass


def request_kind(path: str) -> str:
    if path == HEALTH_PATH:
        return "health"
    if path.startswith("/api/apps/"):
        return "check"
    if path.startswith("/bundles/"):
        return "bundle"
    return "other"


def bundle_path(slug: str, version: str) -> str:
    return f"/bundles/{folder_name(slug)}/{folder_name(version)}/{BUNDLE_FILE}"


def static_bundle_path(slug: str, version: str) -> str:
    """The path of a bundle below a static server's base URL that serves the
    releases folder as files: folder names are percent-encoded once more,
    since the server decodes the path once to find the file."""
    return f"/{quote(folder_name(slug), safe='')}/{quote(folder_name(version), safe='')}/{BUNDLE_FILE}"


def _error(status: int, message: str) -> Response:
    return Response(status, _JSON, Body.of(json.dumps({"error": message}).encode("utf-8")))


def _decode_segment(segment: str) -> str:
    try:
        return unquote(segment, errors="strict")
    except UnicodeDecodeError as exc:
        raise BadRequest(f"path segment is not UTF-8: {segment!r}") from exc


def _single(query: dict[str, list[str]], name: str) -> str:
    values = query.get(name, [])
    if len(values) != 1 or not values[0]:
        raise BadRequest(f"query needs exactly one non-empty {name!r}")
    return values[0]


class UpdateRequestHandler(BaseHTTPRequestHandler):
    server: "HttpsServer"
    server_version = "update_service"
    sys_version = ""
    # A client that connects and then says nothing must not keep a thread
    # forever; stopping the service also closes such connections.
    timeout = 60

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

    def do_GET(self) -> None:
        started = time.monotonic()
        path, _, raw_query = self.path.partition("?")
        kind = request_kind(path)
        response = self._route(kind, path, raw_query)
        fault = self.server.faults.take(kind, path)
        self._sent_bytes = 0
        try:
            self._send(response, fault or _NO_FAULT)
        finally:
            response.body.close()
            self._log_request_line(response.status if fault is None or fault.status is None else fault.status, started)

    def _log_request_line(self, status: int, started: float) -> None:
        # One line per request: who, what, the answer, its size and time.
        forwarded = self.headers.get("X-Forwarded-For")
        who = self.address_string() + (f" (for {forwarded})" if forwarded else "")
        milliseconds = round((time.monotonic() - started) * 1000)
        self.server.log(f'{who} "{self.command} {self.path}" {status} {self._sent_bytes} {milliseconds}ms')

    def log_request(self, code: int | str = "-", size: int | str = "-") -> None:
        pass  # do_GET logs the request once it has been answered

    def log_message(self, format: str, *args: object) -> None:  # noqa: A002 (the base class's name)
        self.server.log(f"{self.address_string()} {format % args}")

    # Routing -----------------------------------------------------------

    def _route(self, kind: str, path: str, raw_query: str) -> Response:
        segments = path.split("/")
        try:
            if kind == "health":
                return self._health()
            if kind == "check" and len(segments) == 6 and segments[4] == "update" and segments[5] == "":
                return self._check(_decode_segment(segments[3]), raw_query)
            if kind == "bundle" and len(segments) == 5 and segments[4] == BUNDLE_FILE and self.server.bundle_base_url is None:
                return self._bundle(_decode_segment(segments[2]), _decode_segment(segments[3]))
            return _error(404, "no such resource")
        except (BadRequest, InvalidName) as exc:
            return _error(400, str(exc))
        except UnknownName as exc:
            return _error(404, str(exc))
        except (CatalogueError, OSError) as exc:
            self.server.log(f"releases folder error: {exc}")
            if kind == "health":
                return _error(503, "the releases folder cannot be read; see the service log")
            return _error(500, "the releases folder is malformed; see the service log")

    def _check(self, slug: str, raw_query: str) -> Response:
        catalogue = self.server.catalogue
        channel = catalogue.channel(slug)
        try:
            query = parse_qs(raw_query, keep_blank_values=True, errors="strict")
        except UnicodeDecodeError as exc:
            raise BadRequest("query is not UTF-8") from exc
        platform = _single(query, "platform")
        version = _single(query, "version")
        runtime_text = _single(query, "runtime")
        if not _INTEGER.fullmatch(runtime_text):
            raise BadRequest(f"runtime is not an integer: {runtime_text!r}")
        if not version_tuple(version):
            raise BadRequest(f"version is not a version: {version!r}")

        if not channel.serves(platform):
            answer = {"update_available": False, "hot_update": False, "min_version": None, "installer_url": None, "latest": None}
        else:
            latest = catalogue.latest(slug, int(runtime_text))
            answer = {
                "update_available": latest is not None and is_newer(latest.version, version),
                "hot_update": channel.hot_update,
                "min_version": channel.min_version,
                "installer_url": channel.installer_url,
                "latest": None if latest is None else self._offer(latest),
            }
        return Response(200, _JSON, Body.of(json.dumps(answer).encode("utf-8")))

    def _offer(self, release: Release) -> dict:
        return {
            "version": release.version,
            "notes": release.notes,
            "size": release.size,
            "bundle_url": self.server.bundle_url(release.app, release.version),
            "sha256": release.sha256,
            "signature": release.signature,
        }

    def _health(self) -> Response:
        """200 while the releases folder can be read: what a load balancer
        needs to know to send checks here."""
        self.server.catalogue.readable()
        return Response(200, _JSON, Body.of(json.dumps({"status": "ok"}).encode("utf-8")))

    def _bundle(self, slug: str, version: str) -> Response:
        release = self.server.catalogue.release(slug, version)
        return Response(200, "application/zip", Body.of_file(release.bundle_path))

    # Sending -----------------------------------------------------------

    def _send(self, response: Response, fault: Fault) -> None:
        stopping = self.server.stopping
        if fault.stall_seconds and fault.stall_after is None and stopping.wait(fault.stall_seconds):
            return self._close_abruptly()
        status, content_type, body = response.status, response.content_type, response.body
        if fault.redirect_location is not None:
            return self._redirect(fault)
        if fault.status is not None:
            body.close()
            status, content_type, body = fault.status, _JSON, _error(fault.status, "injected fault").body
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
        if not fault.omit_length:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()

        close_after = length // 2 if fault.close_after == -1 else fault.close_after
        cuts = {c for c in (close_after, fault.stall_after) if c is not None}
        sent = 0
        for chunk in body.chunks(fault.chunk_size):
            for piece in _split(chunk, sent, cuts):
                if sent in cuts and self._interrupt(sent, close_after, fault):
                    return None
                self.wfile.write(piece)
                sent += len(piece)
                self._sent_bytes = sent
            if fault.chunk_delay_seconds and sent < length and stopping.wait(fault.chunk_delay_seconds):
                return self._close_abruptly()
        if sent in cuts and self._interrupt(sent, close_after, fault):
            return None
        if fault.unannounced:
            self.wfile.write(b"\0" * fault.unannounced)
        self._close_cleanly()
        return None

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

    def _close_cleanly(self) -> None:
        # A body without Content-Length ends with the connection, and TLS
        # needs close_notify for the client to tell that end from a cut.
        # Only our half is sent: waiting for the client's would block.
        self.close_connection = True
        connection = self.connection
        if isinstance(connection, ssl.SSLSocket):
            try:
                connection.setblocking(False)
                connection.unwrap()
            except (ssl.SSLWantReadError, ssl.SSLWantWriteError, OSError):
                pass  # close_notify is out (or the client already left)


def _split(chunk: bytes, start: int, cuts: set[int]) -> list[bytes]:
    """`chunk` (body bytes from offset `start`) cut at the offsets in `cuts`."""
    inner = sorted(c - start for c in cuts if start < c < start + len(chunk))
    edges = [0, *inner, len(chunk)]
    return [chunk[a:b] for a, b in zip(edges, edges[1:])]
