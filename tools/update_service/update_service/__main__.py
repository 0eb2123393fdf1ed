"""python3 -m update_service --releases DIR [options]

Serves until SIGINT or SIGTERM (exit status 0), one log line per request on
standard error. Prints one JSON line on start. See README.md for the modes,
one of which must be named:

- the service for real: --tls-cert FILE --tls-key FILE (HTTPS on --host), or
  --plain-http on a loopback --host behind a TLS-terminating web server:
  {"base_url": ..., "bundle_base_url": ...}
- --test-mode (tests, benchmarks, the demo): HTTPS on 127.0.0.1 with a
  throw-away CA, and a control endpoint for fault injection:
  {"base_url": ..., "ca_path": ..., "control_url": ..., "control_token_file": ...}
"""

from __future__ import annotations

import argparse
import json
import signal
import sys
import threading
from pathlib import Path
from urllib.parse import urlparse

from .releases import CatalogueError
from .service import LOOPBACK, ServiceError, UpdateService


def _arguments(argv: list[str] | None) -> argparse.Namespace:
    parser = argparse.ArgumentParser(prog="python3 -m update_service", description="The update service: answers update checks from a releases folder.")
    parser.add_argument("--releases", required=True, type=Path, help="folder of releases (see README.md)")
    parser.add_argument("--host", default=LOOPBACK, help=f"address to listen on (default: {LOOPBACK})")
    parser.add_argument("--port", type=int, default=0, help="port to listen on (default: chosen by the system)")
    parser.add_argument("--tls-cert", type=Path, metavar="FILE", help="certificate chain (PEM) to serve HTTPS with")
    parser.add_argument("--tls-key", type=Path, metavar="FILE", help="the certificate's private key (PEM)")
    parser.add_argument("--plain-http", action="store_true", help="serve plain HTTP, on a loopback --host, behind a TLS-terminating web server")
    parser.add_argument("--bundle-base-url", metavar="URL", help="HTTPS URL under which a static server or CDN serves the releases folder; the service then answers checks only")
    parser.add_argument("--test-mode", action="store_true", help="the tests' service: HTTPS on 127.0.0.1 with a throw-away CA, and fault injection")
    parser.add_argument("--state-dir", type=Path, help="with --test-mode: where the CA certificate and control token go")
    arguments = parser.parse_args(argv)
    if not 0 <= arguments.port <= 65535:
        parser.error(f"--port must be between 0 and 65535, not {arguments.port}")
    if (arguments.tls_cert is None) != (arguments.tls_key is None):
        parser.error("--tls-cert and --tls-key go together")
    if arguments.tls_cert is None and not arguments.plain_http and not arguments.test_mode:
        # One line, not argparse's usage block: it says all there is to do.
        print("update_service: say how to serve: --tls-cert FILE --tls-key FILE (HTTPS), --plain-http "
              "(behind a TLS web server) or --test-mode (tests only)", file=sys.stderr)
        sys.exit(2)
    if arguments.plain_http and arguments.tls_cert is not None:
        parser.error("--plain-http and --tls-cert exclude each other")
    if arguments.plain_http and not arguments.bundle_base_url:
        parser.error("--plain-http needs --bundle-base-url: clients cannot fetch bundles from a loopback address")
    if arguments.bundle_base_url is not None:
        url = urlparse(arguments.bundle_base_url)
        if url.scheme != "https" or not url.netloc or url.query or url.fragment:
            parser.error(f"--bundle-base-url must be an https:// URL without query, not {arguments.bundle_base_url!r}")
    if arguments.test_mode and (arguments.tls_cert is not None or arguments.plain_http):
        parser.error("--test-mode excludes --tls-cert and --plain-http")
    if arguments.test_mode and arguments.host != LOOPBACK:
        parser.error(f"--test-mode serves on {LOOPBACK} only: its certificate is for tests")
    if arguments.state_dir is not None and not arguments.test_mode:
        parser.error("--state-dir goes with --test-mode")
    return arguments


def main(argv: list[str] | None = None) -> int:
    arguments = _arguments(argv)
    stop = threading.Event()
    for signal_number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(signal_number, lambda *_: stop.set())
    try:
        if arguments.test_mode:
            return _serve_for_tests(arguments, stop)
        service = UpdateService(
            arguments.releases,
            host=arguments.host,
            port=arguments.port,
            log=_log,
            certificate=(arguments.tls_cert, arguments.tls_key) if arguments.tls_cert else None,
            plain_http=arguments.plain_http,
            bundle_base_url=arguments.bundle_base_url,
        )
        with service:
            print(json.dumps({"base_url": service.base_url, "bundle_base_url": arguments.bundle_base_url}), flush=True)
            stop.wait()
    except (CatalogueError, ServiceError, OSError) as exc:
        print(f"update_service: {exc}", file=sys.stderr)
        return 1
    return 0


def _serve_for_tests(arguments: argparse.Namespace, stop: threading.Event) -> int:
    from .testing import TestingUpdateService
    from .testing.control import ControlServer, write_token

    service = TestingUpdateService(
        arguments.releases,
        port=arguments.port,
        state_dir=arguments.state_dir,
        log=_log,
        bundle_base_url=arguments.bundle_base_url,
    )
    with service:
        # The state folder is the service's (a private one, removed when it
        # stops, unless --state-dir names one): the token goes beside the CA.
        token, token_path = write_token(service.ca_path.parent)
        control = ControlServer(service, token).start()
        try:
            line = {
                "base_url": service.base_url,
                "ca_path": str(service.ca_path),
                "control_url": control.url,
                "control_token_file": str(token_path),
            }
            print(json.dumps(line), flush=True)
            stop.wait()
        finally:
            control.stop()
            token_path.unlink(missing_ok=True)
    return 0


def _log(line: str) -> None:
    print(line, file=sys.stderr, flush=True)


if __name__ == "__main__":
    sys.exit(main())
