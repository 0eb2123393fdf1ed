"""The command line's control endpoint: fault injection for another process
(a benchmark, the demo script).

It listens on its own loopback port, never on the service's port, and every
request must carry the random token that the service writes, readable only
by its owner, into the state folder.

    POST   /faults  {"fault": NAME, "match": "any", "times": 1, "params": {...}}
    DELETE /faults  (drops every queued fault)

The "substitute" fault takes its bytes as {"data_base64": TEXT}.
"""

from __future__ import annotations

import base64
import binascii
import hmac
import json
import os
import secrets
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

from ..service import LOOPBACK
from .faults import Fault
from .service import TestingUpdateService

TOKEN_FILE = "control-token"
_MAX_REQUEST_BYTES = 64 << 20


def write_token(state_dir: Path) -> tuple[str, Path]:
    token = secrets.token_urlsafe(32)
    path = state_dir / TOKEN_FILE
    descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(descriptor, "w", encoding="ascii") as stream:
        os.fchmod(stream.fileno(), 0o600)  # an older file may have had wider rights
        stream.write(token + "\n")
    return token, path


class ControlServer(ThreadingHTTPServer):
    daemon_threads = False
    block_on_close = True

    def __init__(self, service: TestingUpdateService, token: str) -> None:
        super().__init__((LOOPBACK, 0), _ControlHandler)
        self.service = service
        self.token = token
        self.url = f"http://{LOOPBACK}:{self.server_address[1]}"
        self._thread = threading.Thread(
            target=self.serve_forever, kwargs={"poll_interval": 0.05}, name="update-service-control", daemon=True
        )

    def start(self) -> "ControlServer":
        self._thread.start()
        return self

    def stop(self) -> None:
        self.shutdown()
        self.server_close()
        self._thread.join()


class _ControlHandler(BaseHTTPRequestHandler):
    server: ControlServer
    timeout = 10

    def do_POST(self) -> None:
        if not self._authorised() or not self._on_faults():
            return
        try:
            length = int(self.headers.get("Content-Length", ""))
            if not 0 <= length <= _MAX_REQUEST_BYTES:
                raise ValueError(f"Content-Length must be between 0 and {_MAX_REQUEST_BYTES}")
            request = json.loads(self.rfile.read(length).decode("utf-8"))
            if not isinstance(request, dict):
                raise ValueError("expected a JSON object")
            self.server.service.inject(_fault(request), request.get("match", "any"), request.get("times", 1))
        except (ValueError, TypeError) as exc:
            return self._answer(400, {"error": str(exc)})
        return self._answer(201, {"queued": True})

    def do_DELETE(self) -> None:
        if self._authorised() and self._on_faults():
            self.server.service.clear_faults()
            self._answer(200, {"cleared": True})

    def log_message(self, format: str, *args: object) -> None:  # noqa: A002 (the base class's name)
        pass  # the service's own log records what the faults do

    def _authorised(self) -> bool:
        offered = self.headers.get("Authorization", "")
        if hmac.compare_digest(offered.encode("utf-8"), f"Bearer {self.server.token}".encode("ascii")):
            return True
        self._answer(401, {"error": "missing or wrong token"})
        return False

    def _on_faults(self) -> bool:
        if self.path == "/faults":
            return True
        self._answer(404, {"error": "no such resource"})
        return False

    def _answer(self, status: int, body: dict) -> None:
        data = json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True


def _fault(request: dict) -> Fault:
    name = request.get("fault")
    params = request.get("params", {})
    if not isinstance(name, str) or not isinstance(params, dict):
        raise ValueError('expected {"fault": NAME, "params": {...}}')
    if name == "substitute":
        try:
            params = {"data": base64.b64decode(params.get("data_base64", ""), validate=True)}
        except binascii.Error as exc:
            raise ValueError(f"data_base64 is not base64: {exc}") from exc
    return Fault.named(name, **params)
