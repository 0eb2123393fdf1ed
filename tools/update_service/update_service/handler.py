"""One request: route it and answer it, the body streamed in chunks.

The test mode's handler (testing/handler.py) derives from this one to
record requests and spoil answers; nothing here knows of either.
"""

from __future__ import annotations

import json
import re
import ssl
import time
from dataclasses import dataclass, field
from pathlib import Path
from http.server import BaseHTTPRequestHandler
from typing import TYPE_CHECKING
from urllib.parse import parse_qs, quote, unquote

from .body import Body
from .ranges import file_answer
from .releases import BUNDLE_FILE, INDEX_FILE, CatalogueError, InvalidName, Release, UnknownName, folder_name
from .versions import is_newer, version_tuple

if TYPE_CHECKING:
    from .service import HttpsServer

_INTEGER = re.compile(r"-?[0-9]+")
JSON_TYPE = "application/json; charset=utf-8"
HEALTH_PATH = "/health"
# Bodies (bundles above all) are sent in pieces of this size.
CHUNK_SIZE = 65536


@dataclass
class Response:
    status: int
    content_type: str
    body: Body
    # Sent after Content-Type (Content-Range, Accept-Ranges).
    headers: list[tuple[str, str]] = field(default_factory=list)
    # The whole file a range answer was cut from (what a fault may send instead).
    whole_file: Path | None = None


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


def bundle_path(slug: str, version: str, file: str = BUNDLE_FILE) -> str:
    return f"/bundles/{folder_name(slug)}/{folder_name(version)}/{file}"


def static_bundle_path(slug: str, version: str, file: str = BUNDLE_FILE) -> str:
    """The path of a bundle (or its index) below a static server's base URL
    that serves the releases folder as files: folder names are
    percent-encoded once more, since the server decodes the path once to
    find the file."""
    return f"/{quote(folder_name(slug), safe='')}/{quote(folder_name(version), safe='')}/{file}"


def error_response(status: int, message: str) -> Response:
    return Response(status, JSON_TYPE, Body.of(json.dumps({"error": message}).encode("utf-8")))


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

    def do_GET(self) -> None:
        started = time.monotonic()
        path, _, raw_query = self.path.partition("?")
        kind = request_kind(path)
        response = self._route(kind, path, raw_query)
        # What the log line reports; _answer keeps both up to date.
        self._sent_status = response.status
        self._sent_bytes = 0
        try:
            self._answer(response)
        finally:
            response.body.close()
            self._log_request_line(self._sent_status, started)

    def _answer(self, response: Response) -> None:
        """Sends `response` whole, then closes the connection."""
        self.send_response(response.status)
        self.send_header("Content-Type", response.content_type)
        for name, value in response.headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(response.body.length))
        self.send_header("Connection", "close")
        self.end_headers()
        for chunk in response.body.chunks(CHUNK_SIZE):
            self.wfile.write(chunk)
            self._sent_bytes += len(chunk)
        self._close_cleanly()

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
            if kind == "bundle" and len(segments) == 5 and segments[4] in (BUNDLE_FILE, INDEX_FILE) and self.server.bundle_base_url is None:
                return self._bundle(_decode_segment(segments[2]), _decode_segment(segments[3]), segments[4])
            return error_response(404, "no such resource")
        except (BadRequest, InvalidName) as exc:
            return error_response(400, str(exc))
        except UnknownName as exc:
            return error_response(404, str(exc))
        except (CatalogueError, OSError) as exc:
            self.server.log(f"releases folder error: {exc}")
            if kind == "health":
                return error_response(503, "the releases folder cannot be read; see the service log")
            return error_response(500, "the releases folder is malformed; see the service log")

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
        return Response(200, JSON_TYPE, Body.of(json.dumps(answer).encode("utf-8")))

    def _offer(self, release: Release) -> dict:
        offer = {
            "version": release.version,
            "notes": release.notes,
            "size": release.size,
            "bundle_url": self.server.bundle_url(release.app, release.version),
            "sha256": release.sha256,
            "signature": release.signature,
        }
        # Updaters that do not know it ignore the member; those that do
        # download only the pieces of the archive they lack.
        if release.index_path is not None:
            offer["index_url"] = self.server.bundle_url(release.app, release.version, INDEX_FILE)
        return offer

    def _health(self) -> Response:
        """200 while the releases folder can be read: what a load balancer
        needs to know to send checks here."""
        self.server.catalogue.readable()
        return Response(200, JSON_TYPE, Body.of(json.dumps({"status": "ok"}).encode("utf-8")))

    def _bundle(self, slug: str, version: str, file: str) -> Response:
        release = self.server.catalogue.release(slug, version)
        if file == INDEX_FILE:
            if release.index_path is None:
                raise UnknownName(f"release {version!r} of app {slug!r} has no index")
            return Response(200, "application/octet-stream", Body.of_file(release.index_path))
        answer = file_answer(release.bundle_path, "application/zip", self.headers.get("Range"))
        return Response(answer.status, answer.content_type, answer.body, answer.headers, release.bundle_path)

    # Closing -----------------------------------------------------------

    def _close_cleanly(self) -> None:
        # TLS wants close_notify before the connection ends, so that the
        # client can tell the end of an answer from a cut. Only our half is
        # sent: waiting for the client's would block.
        self.close_connection = True
        connection = self.connection
        if isinstance(connection, ssl.SSLSocket):
            try:
                connection.setblocking(False)
                connection.unwrap()
            except (ssl.SSLWantReadError, ssl.SSLWantWriteError, OSError):
                pass  # close_notify is out (or the client already left)

