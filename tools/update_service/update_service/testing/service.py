"""The tests' update service: HTTPS on 127.0.0.1 with a certificate from a
throw-away CA, a record of every request, and answers spoiled on purpose.
Used by tests, benchmarks and the demo; never by the service for real."""

from __future__ import annotations

import os
import shutil
import tempfile
import threading
from collections.abc import Callable
from pathlib import Path

from ..service import LOOPBACK, HttpsServer, ServiceLifecycle
from .certificates import make_server_context
from .faults import Fault, FaultQueue
from .handler import RequestRecord, TestingRequestHandler


class TestingServer(HttpsServer):
    """The service's server with the parts only tests plug in."""

    def __init__(self, *args: object, **kwargs: object) -> None:
        super().__init__(*args, handler=TestingRequestHandler, **kwargs)
        self.faults = FaultQueue()
        # Set when the service stops: stalled answers end at once.
        self.stopping = threading.Event()
        self._requests: list[RequestRecord] = []

    def record(self, request: RequestRecord) -> None:
        with self._lock:
            self._requests.append(request)

    def requests(self) -> list[RequestRecord]:
        with self._lock:
            return list(self._requests)


class TestingUpdateService(ServiceLifecycle):
    """An update service for tests serving the releases in `releases_dir`.

    HTTPS on 127.0.0.1 with a certificate from a throw-away CA whose
    certificate goes to `state_dir` (without it a private temporary folder
    is used and removed on stop). `bundle_base_url` sends clients to another
    server for bundles; `log` receives one line per request.
    """

    def __init__(
        self,
        releases_dir: str | os.PathLike[str],
        *,
        port: int = 0,
        state_dir: str | os.PathLike[str] | None = None,
        log: Callable[[str], None] | None = None,
        bundle_base_url: str | None = None,
    ) -> None:
        super().__init__(releases_dir, port, log)
        self._bundle_base_url = bundle_base_url
        self._state_dir = Path(state_dir) if state_dir is not None else None
        self._own_state_dir: Path | None = None
        self.ca_path: Path | None = None

    def _make_server(self) -> TestingServer:
        if self._state_dir is None:
            self._own_state_dir = Path(tempfile.mkdtemp(prefix="update-service-"))
        state_dir = self._state_dir or self._own_state_dir
        try:
            state_dir.mkdir(parents=True, exist_ok=True)
            context, self.ca_path = make_server_context(state_dir)
            return TestingServer(LOOPBACK, self._port, context, self._catalogue, self._log, self._bundle_base_url)
        except BaseException:
            self._remove_own_state_dir()
            raise

    def stop(self) -> None:
        if self._server is not None:
            self._server.stopping.set()  # wakes stalled answers
        super().stop()
        self._remove_own_state_dir()

    @property
    def requests(self) -> list[RequestRecord]:
        """The requests received so far, oldest first (a snapshot)."""
        return self._running().requests()

    def inject(self, fault: Fault | str, match: str = "any", times: int | None = 1) -> None:
        """Spoils the next `times` requests that `match` ("any", "check",
        "bundle" or a path prefix); `times=None` spoils all until cleared."""
        if isinstance(fault, str):
            fault = Fault.named(fault)
        self._running().faults.push(fault, match, times)

    def clear_faults(self) -> None:
        self._running().faults.clear()

    @property
    def pending_faults(self) -> int:
        return self._running().faults.pending()

    def _remove_own_state_dir(self) -> None:
        if self._own_state_dir is not None:
            shutil.rmtree(self._own_state_dir, ignore_errors=True)
            self._own_state_dir = None
