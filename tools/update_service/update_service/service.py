"""The update service as an object: start it, point clients at it, stop it.

`UpdateService` is the service as it runs for real (docs/serving.md): HTTPS
with a certificate from files, or plain HTTP on loopback behind a
TLS-terminating web server. It keeps no state beyond its catalogue of the
releases folder. The tests' service, with its throw-away CA, request records
and fault injection, is `update_service.testing.TestingUpdateService`.
"""

from __future__ import annotations

import ipaddress
import os
import socket
import ssl
import sys
import threading
from collections.abc import Callable
from http.server import ThreadingHTTPServer
from pathlib import Path
from types import TracebackType

from .handler import UpdateRequestHandler, bundle_path, static_bundle_path
from .releases import BUNDLE_FILE, ReleaseCatalogue

LOOPBACK = "127.0.0.1"


class ServiceError(Exception):
    """A setting the service cannot start with (an address, a certificate)."""


def is_loopback(host: str) -> bool:
    if host == "localhost":
        return True
    try:
        return ipaddress.ip_address(host).is_loopback
    except ValueError:
        return False


def server_context(certificate: Path, key: Path) -> ssl.SSLContext:
    """A server TLS context from a certificate chain and key in PEM files."""
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    try:
        context.load_cert_chain(certificate, key)
    except (OSError, ssl.SSLError) as exc:
        raise ServiceError(f"cannot load the TLS certificate {certificate} with the key {key}: {exc}") from None
    return context


class HttpsServer(ThreadingHTTPServer):
    """The listening socket and its request threads, plus what the request
    handler needs from the service. Without a TLS context it speaks plain
    HTTP (behind a TLS-terminating web server on the same machine)."""

    # Request threads are joined when the server closes, so a stopped service
    # leaves no thread behind.
    daemon_threads = False
    block_on_close = True

    def __init__(
        self,
        host: str,
        port: int,
        context: ssl.SSLContext | None,
        catalogue: ReleaseCatalogue,
        log: Callable[[str], None],
        bundle_base_url: str | None = None,
        handler: type[UpdateRequestHandler] = UpdateRequestHandler,
    ) -> None:
        if ":" in host:
            self.address_family = socket.AF_INET6
        super().__init__((host, port), handler)
        if context is not None:
            # The handshake runs on the request thread (at its first read), so
            # a slow or broken client never holds up the accepting thread.
            self.socket = context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)
        self.catalogue = catalogue
        self.log = log
        shown_host = f"[{host}]" if ":" in host else host
        scheme = "https" if context is not None else "http"
        self.base_url = f"{scheme}://{shown_host}:{self.server_address[1]}"
        # Where clients fetch bundles: another server (a static web server, a
        # CDN) when set, and then this service serves none itself.
        self.bundle_base_url = bundle_base_url.rstrip("/") if bundle_base_url else None
        # Open connections, so that stopping can end those of idle clients.
        self._connections: set[socket.socket] = set()
        self._lock = threading.Lock()

    def bundle_url(self, slug: str, version: str, file: str = BUNDLE_FILE) -> str:
        """Where clients fetch a release's `file` (the archive or its index)."""
        if self.bundle_base_url is None:
            return self.base_url + bundle_path(slug, version, file)
        return self.bundle_base_url + static_bundle_path(slug, version, file)

    def get_request(self):
        connection, address = super().get_request()
        with self._lock:
            self._connections.add(connection)
        return connection, address

    def shutdown_request(self, request) -> None:
        with self._lock:
            self._connections.discard(request)
        super().shutdown_request(request)

    def cut_connections(self) -> None:
        """Ends every open connection, waking threads blocked on a client."""
        with self._lock:
            connections = list(self._connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass  # already closed by its own thread

    def handle_error(self, request, client_address) -> None:
        # Clients that give up (time-outs, a refused certificate) are
        # expected; a line in the log is enough.
        self.log(f"{client_address[0]}:{client_address[1]} connection failed: {sys.exc_info()[1]!r}")


class ServiceLifecycle:
    """A server serving on a background thread: use it as a context manager;
    it listens from entry to exit (port 0 lets the system choose)."""

    def __init__(self, releases_dir: str | os.PathLike[str], port: int, log: Callable[[str], None] | None) -> None:
        self._catalogue = ReleaseCatalogue(releases_dir)
        self._port = port
        self._log = log or (lambda line: None)
        self._server: HttpsServer | None = None
        self._thread: threading.Thread | None = None

    def _make_server(self) -> HttpsServer:
        raise NotImplementedError

    def start(self) -> "ServiceLifecycle":
        if self._server is not None:
            raise RuntimeError("the update service is already running")
        self._server = self._make_server()
        # The poll interval bounds how long stop() waits for the accept loop.
        self._thread = threading.Thread(
            target=self._server.serve_forever, kwargs={"poll_interval": 0.05}, name="update-service", daemon=True
        )
        self._thread.start()
        return self

    def stop(self) -> None:
        """Stops serving, ends open connections and joins every thread."""
        server, self._server = self._server, None
        if server is None:
            return
        server.shutdown()  # the accept loop ends
        server.cut_connections()
        server.server_close()  # joins the request threads
        if self._thread is not None:
            self._thread.join()
            self._thread = None

    def __enter__(self) -> "ServiceLifecycle":
        return self.start()

    def __exit__(self, exc_type: type[BaseException] | None, exc: BaseException | None, tb: TracebackType | None) -> None:
        self.stop()

    @property
    def base_url(self) -> str:
        """"https://HOST:PORT" (scheme, host and port it listens on)."""
        return self._running().base_url

    @property
    def port(self) -> int:
        return self._running().server_address[1]

    def bundle_url(self, slug: str, version: str, file: str = BUNDLE_FILE) -> str:
        return self._running().bundle_url(slug, version, file)

    def _running(self) -> HttpsServer:
        if self._server is None:
            raise RuntimeError("the update service is not running")
        return self._server


class UpdateService(ServiceLifecycle):
    """The update service for real, serving the releases in `releases_dir`.

    With `certificate` = (certificate chain file, key file) it serves HTTPS
    with that certificate on `host`; with `plain_http` it serves HTTP, on a
    loopback `host` only, behind a TLS-terminating web server.
    `bundle_base_url` sends clients to another server for bundles. `log`
    receives one line per request.
    """

    def __init__(
        self,
        releases_dir: str | os.PathLike[str],
        *,
        host: str = LOOPBACK,
        port: int = 0,
        log: Callable[[str], None] | None = None,
        certificate: tuple[str | os.PathLike[str], str | os.PathLike[str]] | None = None,
        plain_http: bool = False,
        bundle_base_url: str | None = None,
    ) -> None:
        if certificate is not None and plain_http:
            raise ServiceError("a certificate and plain HTTP exclude each other")
        if certificate is None and not plain_http:
            raise ServiceError(
                "give a certificate, or plain HTTP behind a TLS web server; the tests' service is "
                "update_service.testing.TestingUpdateService"
            )
        if plain_http and not is_loopback(host):
            raise ServiceError(f"plain HTTP is served on a loopback address only, not {host}; give a certificate")
        super().__init__(releases_dir, port, log)
        self._host = host
        self._certificate = certificate
        self._bundle_base_url = bundle_base_url

    def _make_server(self) -> HttpsServer:
        context = None
        if self._certificate is not None:
            context = server_context(Path(self._certificate[0]), Path(self._certificate[1]))
        return HttpsServer(self._host, self._port, context, self._catalogue, self._log, self._bundle_base_url)
